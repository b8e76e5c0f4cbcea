// The palette a GIF or PNG series shares: a picture whose colours do not fit
// leaves it exactly as it was, however its table was filled.
#include <cstring>
#include <map>
#include <random>

#include "formats/colour_index.hpp"
#include "support/program_fixture.hpp"

namespace vornfilm::test {
namespace {

TEST(ColourIndex, PicturesThatDoNotFitLeaveThePaletteAsItWas) {
    std::mt19937 random(5);
    cli::ColourIndex index(256);
    std::map<uint32_t, int> model; // colour -> index, as the palette must hold it
    for (int round = 0; round < 300; ++round) {
        // Mostly colours seen before, some new, now and then far too many.
        const int fresh = round % 7 == 6 ? 200 : int(random() % 6);
        Image picture(16, 16);
        std::vector<uint32_t> colours;
        for (const auto &[colour, at] : model)
            colours.push_back(colour);
        for (int i = 0; i < fresh; ++i)
            colours.push_back(random() & 0xFFFFFF);
        for (size_t p = 0; p < 256; ++p) {
            const uint32_t c =
                p < size_t(fresh) ? colours[colours.size() - 1 - p] : colours[random() % colours.size()];
            uint8_t *px = &picture.rgba[p * 4];
            px[0] = uint8_t(c >> 16), px[1] = uint8_t(c >> 8), px[2] = uint8_t(c), px[3] = 255;
        }
        std::map<uint32_t, int> grown = model;
        for (size_t p = 0; p < 256; ++p) {
            const uint8_t *px = &picture.rgba[p * 4];
            const uint32_t c = uint32_t(px[0]) << 16 | uint32_t(px[1]) << 8 | px[2];
            grown.emplace(c, int(grown.size()));
        }
        std::vector<uint8_t> indices;
        const bool fits = grown.size() <= 256;
        ASSERT_EQ(index.Map(picture, indices), fits) << "round " << round;
        if (fits) {
            model = grown;
            for (size_t p = 0; p < 256; ++p) {
                const auto &rgb = index.Palette()[indices[p]];
                EXPECT_EQ(0, std::memcmp(rgb.data(), &picture.rgba[p * 4], 3)) << "round " << round;
            }
        }
        ASSERT_EQ(index.Palette().size(), model.size()) << "round " << round;
        if (!fits && model.size() < 255) {
            // A colour the refused picture brought is new again: the next index.
            const uint8_t *px = &picture.rgba[4];
            const uint32_t c = uint32_t(px[0]) << 16 | uint32_t(px[1]) << 8 | px[2];
            ASSERT_EQ(model.count(c), 0u);
            ASSERT_EQ(index.Find(c), int(model.size())) << "round " << round;
            model.emplace(c, int(model.size()));
        }
        for (const auto &[colour, at] : model)
            ASSERT_EQ(index.Find(colour), at) << "round " << round; // known colours add nothing
    }
}

} // namespace
} // namespace vornfilm::test
