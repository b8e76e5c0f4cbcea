// VerifyFrames: each kind of damaged code stream found and said, the sound
// frames left out, and nothing found in films without frames.
#include <vornfilm/film_check.hpp>

#include "support/film_parts.hpp"
#include "support/loaded_film.hpp"

#include <gtest/gtest.h>

namespace {

using filmtest::Assemble;
using filmtest::EightBitFilm;
using filmtest::FilmParts;
using filmtest::LoadedFilm;
using filmtest::PackFrame;

TEST(VerifyFrames, EachDamageIsFoundAndSaid) {
    // The film is 8 x 4 at 8 bits: 32 bytes a frame.
    const std::vector<uint8_t> good = vornfilm::EncodeFrameStream(std::vector<uint8_t>(32, 1));
    struct Case {
        const char *name;
        std::vector<uint8_t> frame;
        std::string reason; // empty: not damaged
    };
    std::vector<uint32_t> tooLarge = {7};
    for (uint32_t k = 2; k < 40000; ++k) // enough codes that 40000 would be defined
        tooLarge.push_back(7);
    tooLarge.push_back(40000);
    tooLarge.push_back(256);
    const Case cases[] = {
        {"whole", good, ""},
        // The fill to the last word's end reads as codes of 0.
        {"no end code", PackFrame({7, 257, 1, 2}), "no end code (after 6 codes)"},
        {"undefined code", PackFrame({7, 300, 256}), "a code that is not defined yet (after 1 codes)"},
        {"code too large", PackFrame(tooLarge), "a code above 32767 (after 39999 codes)"},
        {"short sequence", PackFrame({7, 257, 256}),
         "decoded sequence of 3 bytes is shorter than the frame's 32"},
        {"only its length word", {4, 0, 0, 0}, "no end code (after 0 codes)"},
    };
    for (const Case &c : cases) {
        FilmParts parts = EightBitFilm();
        parts.frames = {good, c.frame, good};
        LoadedFilm loaded(Assemble(parts));
        ASSERT_EQ(loaded.film.frameCount, 3) << c.name;
        const std::vector<vornfilm::FrameFault> faults = vornfilm::VerifyFrames(loaded.film);
        if (c.reason.empty()) {
            EXPECT_TRUE(faults.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(faults.size(), 1u) << c.name;
        EXPECT_EQ(faults[0].frame, 1) << c.name;
        EXPECT_EQ(faults[0].reason, c.reason) << c.name;
    }
}

TEST(VerifyFrames, FilmsWithoutFramesHaveNoneDamaged) {
    FilmParts parts = EightBitFilm();
    parts.frames.clear();
    LoadedFilm none(Assemble(parts));
    EXPECT_TRUE(vornfilm::VerifyFrames(none.film).empty());
    parts.hasPale = false;
    LoadedFilm refused(Assemble(parts));
    EXPECT_TRUE(vornfilm::VerifyFrames(refused.film).empty());
}

} // namespace
