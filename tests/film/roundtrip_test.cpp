// Films made by the writer and played by the library come back pixel for
// pixel, at every depth, for rows of 1, 2, 3 and more bytes, and for content
// long enough that the code width passes 15 bits.
#include <vornfilm/vornfilm.h>
#include <vornfilm/writer.hpp>

#include "loaded_film.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

using filmtest::LoadedFilm;

enum class Content { Flat, Noisy, Repetitive };

vornfilm::FramePixels MakeFrame(Content content, size_t bytes, std::mt19937 &random, int frame) {
    vornfilm::FramePixels pixels(bytes);
    for (size_t i = 0; i < bytes; ++i) {
        switch (content) {
        case Content::Flat:
            pixels[i] = uint8_t(0x3C + frame);
            break;
        case Content::Noisy:
            pixels[i] = uint8_t(random());
            break;
        case Content::Repetitive:
            pixels[i] = uint8_t((i % 7) * 31 + (i / 97) % 3 + frame);
            break;
        }
    }
    return pixels;
}

struct Case {
    int bitsPerPixel;
    int32_t width, height;
    Content content;
    int32_t xShift, yShift;
};

std::string Name(const Case &c) {
    return std::to_string(c.bitsPerPixel) + " bits, " + std::to_string(c.width) + " x " +
           std::to_string(c.height) + ", content " + std::to_string(int(c.content));
}

void RoundTrip(const Case &c, std::mt19937 &random) {
    vornfilm::FilmDescription description;
    description.width = c.width;
    description.height = c.height;
    description.bitsPerPixel = c.bitsPerPixel;
    description.xShift = c.xShift;
    description.yShift = c.yShift;
    const uint32_t rowBytes = vornfilm::FrameRowBytes(c.bitsPerPixel, c.width);
    std::vector<vornfilm::FramePixels> frames;
    for (int f = 0; f < 3; ++f)
        frames.push_back(MakeFrame(c.content, size_t(rowBytes) * size_t(c.height), random, f));
    LoadedFilm loaded(vornfilm::WriteFilm(description, frames));
    VornFilm &film = loaded.film;
    ASSERT_EQ(film.frameCount, 3) << Name(c);
    EXPECT_EQ(film.bitsPerPixel, c.bitsPerPixel);
    EXPECT_EQ(film.frameWidth, c.width);
    EXPECT_EQ(film.frameHeight, c.height);
    EXPECT_EQ(film.frameDisplayWidth, c.xShift >= 2 ? 2 * c.width : c.width);
    for (int f : {0, 2, 1, 2}) {
        VornFilm_GetDIB(&film, f);
        ASSERT_EQ(film.decodedFrame, f) << Name(c);
        ASSERT_EQ(loaded.TopFirst(rowBytes), frames[size_t(f)]) << Name(c) << ", frame " << f;
    }
}

TEST(RoundTrip, EveryDepthAndRowWidth) {
    std::mt19937 random(1234);
    // Widths whose rows take 1, 2, 3 and more bytes at each depth.
    const std::vector<std::pair<int, std::vector<int32_t>>> widths = {
        {1, {1, 7, 8, 9, 16, 17, 24, 33, 100}},
        {4, {1, 2, 3, 4, 5, 6, 7, 31}},
        {8, {1, 2, 3, 4, 5, 13}},
        {16, {1, 3, 17}},
        {32, {1, 3, 9}},
    };
    for (const auto &[depth, list] : widths)
        for (int32_t width : list)
            for (Content content : {Content::Flat, Content::Noisy, Content::Repetitive})
                RoundTrip({depth, width, 23, content, 0, 0}, random);
}

TEST(RoundTrip, LongFramesPushCodesPastFifteenBits) {
    std::mt19937 random(99);
    // Noise of 60 KB and more takes over 32768 codes per frame.
    const Case cases[] = {
        {8, 320, 256, Content::Noisy, 0, 0},  {32, 160, 120, Content::Noisy, 0, 0},
        {16, 200, 200, Content::Noisy, 1, 2}, {4, 640, 256, Content::Noisy, 2, 0},
        {1, 1024, 512, Content::Noisy, 0, 0}, {8, 640, 512, Content::Repetitive, 0, 1},
    };
    for (const Case &c : cases)
        RoundTrip(c, random);
}

} // namespace
