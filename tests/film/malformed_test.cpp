// Hostile films: every prefix of a valid film, flipped length words, lying
// frame lengths and damaged code streams. Each input is an exact-size heap
// copy, so AddressSanitizer sees a read past it; each loaded film is played
// through, and each decode repeated must give the same picture.
#include <vornfilm/film_check.hpp>
#include <vornfilm/vornfilm.h>
#include <vornfilm/writer.hpp>

#include "support/loaded_film.hpp"

#include <gtest/gtest.h>

#include <random>

namespace {

using filmtest::LoadedFilm;

// A small film: 4-bit, 9 x 5, three frames (flat, noisy, repetitive), with an
// extra chunk before the body.
std::vector<uint8_t> SmallFilm() {
    vornfilm::FilmDescription description;
    description.width = 9;
    description.height = 5;
    description.bitsPerPixel = 4;
    description.extraChunks = {{"ANNO", {1, 2, 3, 4, 5}}};
    std::mt19937 random(5);
    const size_t bytes = vornfilm::FrameRowBytes(4, 9) * 5;
    std::vector<vornfilm::FramePixels> frames(3, vornfilm::FramePixels(bytes, 0x11));
    for (auto &b : frames[1])
        b = uint8_t(random());
    for (size_t i = 0; i < bytes; ++i)
        frames[2][i] = uint8_t(i % 3 * 0x35);
    return vornfilm::WriteFilm(description, frames);
}

// Loads the bytes, checks that loading and the checker agree, plays every
// frame and checks that decoding a frame again gives the same picture.
void Play(const std::vector<uint8_t> &bytes) {
    const filmtest::HeapBytes copy(bytes);
    const vornfilm::FilmCheck check = vornfilm::CheckFilm(copy.span().data(), uint32_t(copy.size()));
    LoadedFilm loaded(bytes);
    VornFilm &film = loaded.film;
    ASSERT_EQ(check.loadable, film.frameCount >= 0 && film.body != nullptr) << check.reason;
    ASSERT_EQ(film.frames == nullptr, film.frameCount <= 0);
    for (int32_t frame = 0; frame < film.frameCount; ++frame) {
        VornFilm_GetDIB(&film, frame);
        if (film.bitmap.pixels == nullptr) continue;
        ASSERT_EQ(film.decodedFrame, frame);
        const size_t imageBytes = film.bitmap.header->biSizeImage;
        const std::vector<uint8_t> first(film.bitmap.pixels, film.bitmap.pixels + imageBytes);
        film.decodedFrame = -1;
        VornFilm_GetDIB(&film, frame);
        ASSERT_EQ(std::vector<uint8_t>(film.bitmap.pixels, film.bitmap.pixels + imageBytes), first) << frame;
    }
}

// Offsets of the chunk length words and, in the body, of the frame length words.
struct Layout {
    std::vector<size_t> chunkLengths, frameLengths;
};

Layout Find(const std::vector<uint8_t> &file) {
    Layout layout;
    const vornfilm::FilmCheck check = vornfilm::CheckFilm(file.data(), uint32_t(file.size()));
    for (const auto &chunk : check.chunks) {
        layout.chunkLengths.push_back(chunk.offset + 4);
        if (chunk.tag != "ZOLF") continue;
        const size_t body = chunk.offset + 8;
        size_t at = body + 40;
        for (;;) {
            const uint32_t length = uint32_t(file[at]) | uint32_t(file[at + 1]) << 8 |
                                    uint32_t(file[at + 2]) << 16 | uint32_t(file[at + 3]) << 24;
            layout.frameLengths.push_back(at);
            if (length == 0) break;
            at += length;
        }
    }
    return layout;
}

TEST(Malformed, EveryPrefixOfAValidFilm) {
    const std::vector<uint8_t> file = SmallFilm();
    for (size_t size = 0; size <= file.size(); ++size) {
        SCOPED_TRACE(size);
        Play(std::vector<uint8_t>(file.begin(), file.begin() + std::ptrdiff_t(size)));
    }
}

TEST(Malformed, EveryBitOfEveryLengthWordFlipped) {
    const std::vector<uint8_t> file = SmallFilm();
    const Layout layout = Find(file);
    ASSERT_EQ(layout.chunkLengths.size(), 4u);
    ASSERT_EQ(layout.frameLengths.size(), 4u); // three frames and the zero word
    std::vector<size_t> words = layout.chunkLengths;
    words.insert(words.end(), layout.frameLengths.begin(), layout.frameLengths.end());
    for (size_t word : words)
        for (int bit = 0; bit < 32; ++bit) {
            std::vector<uint8_t> damaged = file;
            damaged[word + size_t(bit / 8)] ^= uint8_t(1 << (bit % 8));
            SCOPED_TRACE(testing::Message() << "word at " << word << ", bit " << bit);
            Play(damaged);
        }
}

TEST(Malformed, LyingFrameLengths) {
    const std::vector<uint8_t> file = SmallFilm();
    const Layout layout = Find(file);
    for (size_t i = 0; i + 1 < layout.frameLengths.size(); ++i) {
        const size_t at = layout.frameLengths[i];
        for (int64_t length = -8; length < 200; ++length) {
            std::vector<uint8_t> damaged = file;
            for (int b = 0; b < 4; ++b)
                damaged[at + size_t(b)] = uint8_t(uint64_t(length) >> (8 * b));
            SCOPED_TRACE(testing::Message() << "frame " << i << " length " << length);
            Play(damaged);
        }
    }
}

TEST(Malformed, DamagedCodeStreams) {
    const std::vector<uint8_t> file = SmallFilm();
    const Layout layout = Find(file);
    std::mt19937 random(77);
    // Every bit of every frame's code stream flipped on its own, then random
    // bytes sprayed over the streams.
    for (size_t i = 0; i + 1 < layout.frameLengths.size(); ++i) {
        for (size_t at = layout.frameLengths[i] + 4; at < layout.frameLengths[i + 1]; ++at)
            for (int bit = 0; bit < 8; ++bit) {
                std::vector<uint8_t> damaged = file;
                damaged[at] ^= uint8_t(1 << bit);
                SCOPED_TRACE(testing::Message() << "byte " << at << " bit " << bit);
                Play(damaged);
            }
    }
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> damaged = file;
        const size_t from = layout.frameLengths[0] + 4, to = layout.frameLengths.back();
        for (int n = 0; n < 1 + round % 8; ++n)
            damaged[from + random() % (to - from)] = uint8_t(random());
        SCOPED_TRACE(round);
        Play(damaged);
    }
}

} // namespace
