// The palettes of `vornfilm make` and Python's frames: exact colours kept,
// reduced colours refined to the mean of the pixels they stand for.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "host/quantise.hpp"

namespace vornfilm::test {
namespace {

using cli::Image;
using cli::Rgb;

std::set<Rgb> ColoursOf(const Image &image) {
    std::set<Rgb> colours;
    for (size_t i = 0; i < image.rgba.size(); i += 4)
        colours.insert({image.rgba[i], image.rgba[i + 1], image.rgba[i + 2]});
    return colours;
}

// A picture of four million pixels and exactly 256 colours, the last of
// them first seen at its very end: every colour is kept as it is.
TEST(Quantise, ExactlyAPalettesWorthOfColoursIsKeptAtAnySize) {
    Image image(2048, 2048);
    const size_t pixels = image.rgba.size() / 4;
    for (size_t i = 0; i < pixels; ++i) {
        const size_t colour = i + 1 == pixels ? 255 : i % 255;
        image.rgba[4 * i] = uint8_t(colour), image.rgba[4 * i + 1] = uint8_t(255 - colour),
                       image.rgba[4 * i + 2] = uint8_t(colour * 3), image.rgba[4 * i + 3] = 255;
    }
    const std::vector<Rgb> palette = cli::BuildPalette(std::span(&image, 1), 256);
    EXPECT_EQ(std::set<Rgb>(palette.begin(), palette.end()), ColoursOf(image));
    EXPECT_EQ(palette.size(), 256u);
}

// More colours than the palette holds: each chosen colour ends at the mean
// of the pixels nearest to it, rounded to the nearest level. Grey 10 once
// and grey 11 twice average 10.67, which is 11 rounded and 10 truncated;
// 200 stands alone.
TEST(Quantise, ARefinedColourIsTheRoundedMeanOfItsPixels) {
    struct Case {
        const char *name;
        std::vector<uint8_t> greys;
        std::set<Rgb> want;
    };
    const Case cases[] = {
        {"a mean of 10.67", {10, 11, 11, 200}, {Rgb{11, 11, 11}, Rgb{200, 200, 200}}},
        {"a mean of 10.5", {10, 11, 10, 11, 200}, {Rgb{11, 11, 11}, Rgb{200, 200, 200}}},
        {"a mean of 10.33", {10, 10, 11, 200}, {Rgb{10, 10, 10}, Rgb{200, 200, 200}}},
    };
    for (const Case &c : cases) {
        Image image(int(c.greys.size()), 1);
        for (size_t i = 0; i < c.greys.size(); ++i)
            for (int k = 0; k < 3; ++k)
                image.rgba[4 * i + size_t(k)] = c.greys[i];
        const std::vector<Rgb> palette = cli::BuildPalette(std::span(&image, 1), 2);
        EXPECT_EQ(std::set<Rgb>(palette.begin(), palette.end()), c.want) << c.name;
    }
}

} // namespace
} // namespace vornfilm::test
