// What a file may make the program allocate: the pixel limit (a warning
// above it, an error above twice it) and the duration limit, at their edges.
#include <gtest/gtest.h>

#include <cstdint>

#include "host/host_rules.hpp"
#include "host/limits.hpp"
#include "host/media_error.hpp"

namespace vornfilm::test {
namespace {

// Saves the limits in force before a test and puts them back after it, because the tests assign
// straight to what ActiveLimits() returns and a changed limit would otherwise carry over to the
// next test. Each test walks a table: it sets one limit, calls the check and takes a thrown
// InputError as a refusal. An exception of another type is not caught, so it fails the test
// instead of passing for a refusal.
class Limits : public ::testing::Test {
  protected:
    void SetUp() override { saved_ = cli::ActiveLimits(); }
    void TearDown() override { cli::ActiveLimits() = saved_; }
    cli::Limits saved_;
};

TEST_F(Limits, PicturesAtTheEdgesOfTwiceTheLimit) {
    struct Case {
        const char *name;
        uint64_t limit, width, height;
        bool refused;
    };
    // The odd count matters: 3 x 7 is 21, and 21 / 2 rounds down to 10, so a check that halved the
    // count would let it through.
    const Case cases[] = {
        {"twice the limit", 10, 4, 5, false},
        {"twice the limit plus one, an odd count", 10, 3, 7, true},
        {"twice the limit plus two", 10, 2, 11, true},
        {"one over the limit", 10, 11, 1, false},
        {"no limit", 0, 1u << 20, 1u << 20, false},
        {"sides of 32 bits", 1, 0xFFFFFFFFu, 0xFFFFFFFFu, true},
        {"the default, twice over plus one", host::kDefaultMaxPixels, 2 * host::kDefaultMaxPixels + 1, 1,
         true},
        {"the default, twice over", host::kDefaultMaxPixels, 2 * host::kDefaultMaxPixels, 1, false},
    };
    for (const Case &c : cases) {
        cli::ActiveLimits().maxPixels = c.limit;
        bool refused = false;
        try {
            cli::CheckPicturePixels("picture.png", c.width, c.height);
        } catch (const cli::InputError &) {
            refused = true;
        }
        EXPECT_EQ(refused, c.refused) << c.name;
        // The product is taken in 64 bits, which holds even the largest case, 0xFFFFFFFF squared.
        EXPECT_EQ(host::OverTwiceThePixelLimit(c.width * c.height, c.limit), c.refused) << c.name;
    }
}

TEST_F(Limits, SoundUpToExactlyTheDurationLimit) {
    struct Case {
        const char *name;
        uint64_t limit;
        double seconds;
        bool refused;
    };
    // A check on whole seconds would cut 60.001 to 60 and accept it.
    const Case cases[] = {
        {"exactly the limit", 60, 60.0, false},
        {"just over", 60, 60.001, true},
        {"the default, exactly", host::kDefaultMaxSoundSeconds, double(host::kDefaultMaxSoundSeconds), false},
        {"no limit", 0, 1e12, false},
    };
    for (const Case &c : cases) {
        cli::ActiveLimits().maxSeconds = c.limit;
        bool refused = false;
        try {
            cli::CheckSoundSeconds("film.vf", c.seconds);
        } catch (const cli::InputError &) {
            refused = true;
        }
        EXPECT_EQ(refused, c.refused) << c.name;
    }
}

} // namespace
} // namespace vornfilm::test
