// Frame starts on the sound's timeline: rounding, the period that films of
// 0 ms or less play at, and starts too large to count.
#include <vornfilm/timeline.hpp>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

TEST(Timeline, FrameStartsRoundToTheNearestSampleHalvesUp) {
    struct Case {
        int64_t frame;
        int32_t period;
        uint32_t rate;
        uint64_t start;
    };
    constexpr uint64_t most = std::numeric_limits<uint64_t>::max();
    const Case cases[] = {
        {0, 83, 44100, 0},
        {1, 83, 44100, 3660},                                    // 3660.3
        {5, 83, 44100, 18302},                                   // 18301.5: halves go up
        {7, 83, 44100, 25622},                                   // 25622.1
        {3, 1, 22050, 66},                                       // 66.15
        {10, 1, 22050, 221},                                     // 220.5
        {1, 1, 1, 0},                                            // 0.001
        {500, 1, 1, 1},                                          // 0.5
        {3, 125, 8000, 3000},                                    // exact
        {2, 0, 44100, 11025},                                    // 0 ms plays at 125 ms
        {2, -40, 44100, 11025},                                  // and so does a negative period
        {-3, 83, 44100, 0},                                      // before the first frame
        {1000, 2147483647, 4294967295u, 9223372030412324865ull}, // the largest period and rate
        {2000, 2147483647, 4294967295u, 18446744060824649730ull},
        {2001, 2147483647, 4294967295u, most}, // past 2^64 - 1: saturates
        {2147483647, 2147483647, 4294967295u, most},
    };
    for (const Case &c : cases)
        EXPECT_EQ(vornfilm::FrameStartSample(c.frame, c.period, c.rate), c.start)
            << "frame " << c.frame << " at " << c.period << " ms and " << c.rate << " Hz";
}

TEST(Timeline, FramesFollowEachOtherWithoutGapsOrOverlaps) {
    // Frame lengths add up to the start of the frame after them, whatever the
    // remainder of period x rate / 1000.
    for (const auto &[period, rate] : {std::pair{83, 44100u}, {41, 48000u}, {333, 11025u}, {1, 999u}}) {
        uint64_t total = 0;
        for (int64_t f = 0; f < 3000; ++f)
            total +=
                vornfilm::FrameStartSample(f + 1, period, rate) - vornfilm::FrameStartSample(f, period, rate);
        EXPECT_EQ(total, vornfilm::FrameStartSample(3000, period, rate)) << period << " ms at " << rate;
        EXPECT_EQ(total, (uint64_t{3000} * uint64_t(period) * rate + 500) / 1000)
            << period << " ms at " << rate;
    }
}

static_assert(vornfilm::PlayedFramePeriodMs(0) == 125 && vornfilm::PlayedFramePeriodMs(1) == 1);

} // namespace
