// The order of a film's pictures and sound for the VLC module: every frame
// once and every sample once, in time order, from wherever a seek puts it.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include <vornfilm/timeline.hpp>

#include "stream_order.hpp"

namespace vornfilm::vlc {
namespace {

using Kind = StreamBlock::Kind;

// Takes blocks until the first End, which is not kept, so the order is left at its end for further
// checks.
std::vector<StreamBlock> Drain(StreamOrder &order) {
    std::vector<StreamBlock> blocks;
    for (StreamBlock b = order.Next(); b.kind != Kind::End; b = order.Next())
        blocks.push_back(b);
    return blocks;
}

struct FilmCase {
    const char *name;
    int64_t frames;
    int32_t period; // as the film asks
    // 0 for a film without sound.
    uint32_t rate;
};

TEST(StreamOrder, EveryFrameAndSampleOnceInTimeOrder) {
    const FilmCase cases[] = {
        {"short frames", 7, 83, 44100},     {"frames longer than a sound run", 3, 500, 44100},
        {"no timing: 125 ms", 4, 0, 44100}, {"odd rate", 5, 40, 11025},
        {"silent film", 6, 100, 0},
    };
    for (const FilmCase &c : cases) {
        SCOPED_TRACE(c.name);
        StreamOrder order(c.frames, c.period, c.rate);
        // The period really played, which differs from the one asked for when that is 0. Widened
        // before the multiplication so that it cannot overflow 32 bits.
        const int64_t periodUs = int64_t(PlayedFramePeriodMs(c.period)) * 1000;
        EXPECT_EQ(order.DurationUs(), c.frames * periodUs);
        const std::vector<StreamBlock> blocks = Drain(order);
        // The next frame and sample expected. Each block must continue exactly where the last of
        // its kind stopped, so a skipped or repeated one fails at once.
        int64_t frame = 0, lastStart = 0;
        uint64_t sample = 0;
        for (const StreamBlock &b : blocks) {
            EXPECT_GE(b.startUs, lastStart) << "in time order";
            lastStart = b.startUs;
            if (b.kind == Kind::Picture) {
                EXPECT_EQ(b.frame, frame++);
                EXPECT_EQ(b.startUs, b.frame * periodUs);
                EXPECT_EQ(b.lengthUs, periodUs);
            } else {
                EXPECT_EQ(b.firstSample, sample) << "no gap, no overlap";
                EXPECT_GT(b.endSample, b.firstSample);
                EXPECT_LE(b.endSample - b.firstSample, StreamOrder::maxSoundRun);
                EXPECT_EQ(b.startUs, order.SampleStartUs(b.firstSample));
                sample = b.endSample;
            }
        }
        // The loop cannot notice blocks missing from the end; these totals do. A silent film must
        // give no sound at all.
        EXPECT_EQ(frame, c.frames);
        EXPECT_EQ(sample, c.rate ? FrameStartSample(c.frames, c.period, c.rate) : 0);
        EXPECT_EQ(order.PositionUs(), order.DurationUs());
        EXPECT_EQ(order.Next().kind, Kind::End) << "and stays ended";
    }
}

TEST(StreamOrder, SeeksGiveTheFrameOnShowAndTheSoundFromThere) {
    // 12 frames of 80 ms at 44.1 kHz: frame f starts at sample 3528 f.
    struct Case {
        const char *name;
        int64_t timeUs;
        bool precise;
        int64_t frame;        // the first picture after the seek; 12: none
        uint64_t firstSample; // the first sound after it; 42336: none
    };
    // Frames last 80000 µs, so 430000 falls in frame 5, which starts at 400000. A fast seek starts
    // the sound with that frame, at 17640; a precise one starts it at the time itself. 430010 µs
    // is sample 18963.44, which rounds up to 18964. The picture is the frame on show either way,
    // and times outside the film are held to its ends.
    const Case cases[] = {
        {"the start", 0, true, 0, 0},
        {"before the start", -5000, false, 0, 0},
        {"inside frame 5, fast", 430000, false, 5, 5 * 3528},
        {"inside frame 5, precise", 430000, true, 5, 18963}, // 0.43 s × 44100
        {"a frame's start", 560000, true, 7, 7 * 3528},
        {"between samples, precise", 430010, true, 5, 18964},
        {"the last frame", 959999, false, 11, 11 * 3528},
        {"the end", 960000, true, 12, 42336},
        {"past the end", 5000000, false, 12, 42336},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh order for each case, moved off its start so that the seek has to replace a
        // position already reached.
        StreamOrder order(12, 80, 44100);
        (void)order.Next(), (void)order.Next(), (void)order.Next(); // somewhere in the film
        order.Seek(c.timeUs, c.precise);
        const std::vector<StreamBlock> blocks = Drain(order);
        // 12 and 42336 are one past the last frame and sample, so they stand for "none" when no
        // such block comes.
        int64_t firstFrame = 12, pictures = 0;
        uint64_t firstSample = 42336;
        for (const StreamBlock &b : blocks) {
            if (b.kind == Kind::Picture && pictures++ == 0) firstFrame = b.frame;
            // No sound block can start at 42336, so that value also tells that none has been seen
            // yet.
            if (b.kind == Kind::Sound && firstSample == 42336) firstSample = b.firstSample;
        }
        EXPECT_EQ(firstFrame, c.frame);
        // Every frame from the one on show to the last must still follow.
        EXPECT_EQ(pictures, 12 - c.frame);
        EXPECT_EQ(firstSample, c.firstSample);
    }
}

TEST(StreamOrder, FarTimesAreHeldWithoutOverflow) {
    // The most frames a film can count, each of the longest period.
    const int32_t longest = std::numeric_limits<int32_t>::max();
    // The plain product, about 4.6e21 µs, is far over what int64_t holds, so the duration has to
    // be capped.
    StreamOrder order(std::numeric_limits<int32_t>::max(), longest, 0);
    const int64_t far = order.DurationUs();
    EXPECT_GT(far, int64_t(1) << 60);
    EXPECT_LE(far, std::numeric_limits<int64_t>::max() / 4) << "room for a player's arithmetic";
    EXPECT_EQ(order.FrameStartUs(1), int64_t(longest) * 1000);
    int64_t last = 0;
    // From 2^30 frames on, the plain product would overflow; a start that wrapped round would
    // break the rising order. Equal starts are allowed, as capped ones coincide.
    for (int64_t frame : {int64_t(1) << 20, int64_t(1) << 22, int64_t(1) << 30, int64_t(1) << 31}) {
        EXPECT_GE(order.FrameStartUs(frame), last) << frame;
        last = order.FrameStartUs(frame);
    }
    order.Seek(far - 1, true);
    const StreamBlock b = order.Next();
    ASSERT_EQ(b.kind, Kind::Picture);
    EXPECT_LT(b.frame, std::numeric_limits<int32_t>::max());
    // Capped neighbours can share a start, so a length of 0 is accepted but a negative one is not.
    EXPECT_GE(b.lengthUs, 0);
    // This film lasts only a second, yet the cap is the same value as above: it belongs to the
    // arithmetic, not to the film's duration.
    StreamOrder sound(1, 1000, 44100);
    EXPECT_EQ(sound.SampleStartUs(std::numeric_limits<uint64_t>::max()), far) << "samples are held too";
}

} // namespace
} // namespace vornfilm::vlc
