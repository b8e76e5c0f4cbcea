// Films made by the writer and played by the library come back pixel for
// pixel, at every depth, for rows of 1, 2, 3 and more bytes, and for content
// long enough that the code width passes 15 bits.
#include <vornfilm/film_check.hpp>
#include <vornfilm/vornfilm.h>
#include <vornfilm/writer.hpp>

#include "support/loaded_film.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>

namespace {

using filmtest::LoadedFilm;

enum class Content { Flat, Noisy, Repetitive };

// The frame number, or the advancing generator in the noisy case, makes the frames of one film
// differ. With equal frames a request that decoded the wrong one would still pass.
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
            // A pattern of 7 bytes that changes slightly after each 97 gives the encoder long
            // repeats with breaks in them. The largest value is 6 * 31 + 2 + 2 = 190, so nothing
            // wraps in a byte.
            pixels[i] = uint8_t((i % 7) * 31 + (i / 97) % 3 + frame);
            break;
        }
    }
    return pixels;
}

// Width and height are those of the stored frame, after the shifts, and not the larger source size
// that the file carries.
struct RoundTripCase {
    int bitsPerPixel;
    int32_t width, height;
    Content content;
    int32_t xShift, yShift;
};

std::string Name(const RoundTripCase &c) {
    return std::to_string(c.bitsPerPixel) + " bits, " + std::to_string(c.width) + " x " +
           std::to_string(c.height) + ", content " + std::to_string(int(c.content));
}

// The generator is passed by reference so that successive cases get different noise, while the
// fixed seed in the calling test keeps a failure repeatable.
void RoundTrip(const RoundTripCase &c, std::mt19937 &random) {
    vornfilm::FilmDescription description;
    description.width = c.width;
    description.height = c.height;
    description.bitsPerPixel = c.bitsPerPixel;
    description.xShift = c.xShift;
    description.yShift = c.yShift;
    // This is the row without the padding that a bitmap adds in memory. Both the frames handed to
    // the writer and the rows read back use it.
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
    // Frames are taken out of order to show that decoding one does not depend on the one before
    // it. The second request for 2 must decode again, since frame 1 has replaced it in the bitmap.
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
    const RoundTripCase cases[] = {
        {8, 320, 256, Content::Noisy, 0, 0},  {32, 160, 120, Content::Noisy, 0, 0},
        {16, 200, 200, Content::Noisy, 1, 2}, {4, 640, 256, Content::Noisy, 2, 0},
        {1, 1024, 512, Content::Noisy, 0, 0}, {8, 640, 512, Content::Repetitive, 0, 1},
    };
    for (const RoundTripCase &c : cases)
        RoundTrip(c, random);
}

} // namespace

namespace {

TEST(Writer, ChunkOrderRateFormsAndPalettes) {
    struct Case {
        const char *name;
        vornfilm::FrameRate rate;
        int bitsPerPixel;
        std::vector<uint32_t> palette;
        std::vector<std::string> tags;
        int32_t framePeriod;
        uint32_t colours;
        uint32_t word1; // the film palette's word 1 as loaded
    };
    // Word 1 is 0x11111100 in the short palette and 0x13345600 in the full one. High indices
    // overflow in the full one, which unsigned arithmetic wraps, so the top bytes stay distinct.
    std::vector<uint32_t> base(16), full(256);
    for (uint32_t i = 0; i < 16; ++i)
        base[i] = 0x11111100u * i;
    for (uint32_t i = 0; i < 256; ++i)
        full[i] = 0x12345600u + i * 0x01000000u;
    // An empty palette gives a grey ramp spread over the colours of the depth: the step is 255 / 1
    // = 0xFF at 1 bit, 255 / 15 = 0x11 at 4 bits and 255 / 255 = 1 at 8. A default rate writes a
    // "RATE" chunk that loads as 125, the same period as with no chunk.
    const Case cases[] = {
        {"no rate, grey ramp", {false}, 8, {}, {"PALE", "ANNO", "ZOLF"}, 125, 256, 0x01010100},
        {"hundredths",
         {true, vornfilm::RateForm::Hundredths, 12},
         1,
         {},
         {"RATE", "PALE", "ANNO", "ZOLF"},
         120,
         2,
         0xFFFFFF00},
        {"ratio",
         {true, vornfilm::RateForm::Ratio, 1, 15},
         4,
         {},
         {"RATE", "PALE", "ANNO", "ZOLF"},
         66,
         16,
         0x11111100},
        {"16 base colours",
         {true, vornfilm::RateForm::PerSecond, 25},
         8,
         base,
         {"RATE", "PALE", "ANNO", "ZOLF"},
         40,
         256,
         0x11111100},
        {"256 colours at 16 bits", {}, 16, full, {"RATE", "PALE", "ANNO", "ZOLF"}, 125, 256, 0x13345600},
    };
    for (const Case &c : cases) {
        vornfilm::FilmDescription description;
        description.width = 4;
        description.height = 2;
        description.bitsPerPixel = c.bitsPerPixel;
        description.rate = c.rate;
        description.palette = c.palette;
        description.entryIndex1 = 1;
        description.extraChunks = {{"ANNO", {9, 9}}};
        const std::vector<vornfilm::FramePixels> frames(
            1, vornfilm::FramePixels(vornfilm::FrameRowBytes(c.bitsPerPixel, 4) * 2, 0));
        const std::vector<uint8_t> file = vornfilm::WriteFilm(description, frames);
        const vornfilm::FilmCheck check = vornfilm::CheckFilm(file.data(), uint32_t(file.size()));
        std::vector<std::string> tags;
        for (const auto &chunk : check.chunks)
            tags.push_back(chunk.tag);
        EXPECT_EQ(tags, c.tags) << c.name;
        // The last chunk is the body, and its size must be a multiple of four whatever length the
        // compressed frames have.
        EXPECT_EQ(check.chunks.back().dataSize % 4, 0u);
        LoadedFilm loaded(file);
        EXPECT_EQ(loaded.film.framePeriod, c.framePeriod) << c.name;
        EXPECT_EQ(loaded.film.filmPalette.colourCount, c.colours) << c.name;
        EXPECT_EQ(loaded.film.filmPalette.entries[1], c.word1) << c.name;
        EXPECT_EQ(loaded.film.paletteEntry1, c.word1 | 1) << c.name;
    }
}

TEST(Writer, RefusesWhatTheFormatCannotHold) {
    struct Case {
        const char *name;
        std::function<void(vornfilm::FilmDescription &, std::vector<vornfilm::FramePixels> &)> change;
    };
    // Some limits in numbers: 10 << 30 does not fit in 32 bits, 17 words is neither of the palette
    // sizes 16 and 256, 16-bit films need the 256, and index 256 is one past the last colour.
    const Case cases[] = {
        {"depth 2", [](auto &d, auto &) { d.bitsPerPixel = 2; }},
        {"depth 24", [](auto &d, auto &) { d.bitsPerPixel = 24; }},
        {"negative width", [](auto &d, auto &) { d.width = -1; }},
        {"x shift 31", [](auto &d, auto &) { d.xShift = 31; }},
        {"width shifted past 32 bits", [](auto &d, auto &) { d.xShift = 30; }},
        {"frame of the wrong size", [](auto &, auto &f) { f[1].push_back(0); }},
        {"palette of 17 words", [](auto &d, auto &) { d.palette.assign(17, 0); }},
        {"16 words at 16 bits",
         [](auto &d, auto &) {
             d.bitsPerPixel = 16;
             d.palette.assign(16, 0);
         }},
        {"entry index outside", [](auto &d, auto &) { d.entryIndex0 = 256; }},
        {"tag of three characters",
         [](auto &d, auto &) {
             d.extraChunks = {{"ABC", {}}};
         }},
    };
    for (const Case &c : cases) {
        vornfilm::FilmDescription description;
        description.width = 10;
        description.height = 3;
        // Ten by three pixels at one byte each make 30 bytes, the right size until the case
        // changes something.
        std::vector<vornfilm::FramePixels> frames(2, vornfilm::FramePixels(30, 1));
        // The change is made outside EXPECT_THROW, so the exception has to come from WriteFilm.
        c.change(description, frames);
        EXPECT_THROW(vornfilm::WriteFilm(description, frames), vornfilm::WriterError) << c.name;
    }
}

} // namespace
