/*
 * Merges two cursors, the next frame and the next sample, into one sequence of timed blocks. Next
 * compares their start times, hands out the earlier and advances only that cursor; Seek places
 * both, and PositionUs reads them without moving either. Start times are computed from the frame
 * or sample index, so rounding does not build up.
 */
#include "stream_order.hpp"

#include <algorithm>
#include <limits>

#include <vornfilm/timeline.hpp>

namespace vornfilm::vlc {
namespace {

constexpr int64_t usPerSecond = 1'000'000;
// Far enough for any film a person plays, and a quarter of what the type
// holds, so that a player adding delays to it does not overflow.
constexpr int64_t farUs = std::numeric_limits<int64_t>::max() / 4;

} // namespace

// frameCount_ is declared before soundEnd_ and so is set first, as soundEnd_ needs. A rate of 0
// makes soundEnd_ 0, which keeps Next and PositionUs from reaching the division by rate_.
StreamOrder::StreamOrder(int64_t frameCount, int32_t framePeriod, uint32_t rate)
    : frameCount_(std::max<int64_t>(frameCount, 0)), period_(PlayedFramePeriodMs(framePeriod)), rate_(rate),
      soundEnd_(rate ? FrameStartSample(frameCount_, framePeriod, rate) : 0) {}

int64_t StreamOrder::FrameStartUs(int64_t frame) const {
    if (frame <= 0) return 0;
    const int64_t perFrame = int64_t(period_) * 1000;
    // Dividing the limit tells whether the product would pass farUs without risking the overflow.
    return frame > farUs / perFrame ? farUs : frame * perFrame;
}

int64_t StreamOrder::SampleStartUs(uint64_t sample) const {
    const uint64_t whole = sample / rate_, rest = sample % rate_;
    if (whole > uint64_t(farUs / usPerSecond)) return farUs;
    // rest < rate < 2^32, so rest × 10^6 fits.
    return int64_t(whole) * usPerSecond + int64_t((rest * usPerSecond + rate_ / 2) / rate_);
}

int64_t StreamOrder::PositionUs() const {
    int64_t at = DurationUs();
    if (nextFrame_ < frameCount_) at = std::min(at, FrameStartUs(nextFrame_));
    if (nextSample_ < soundEnd_) at = std::min(at, SampleStartUs(nextSample_));
    return at;
}

StreamBlock StreamOrder::Next() {
    const bool picture = nextFrame_ < frameCount_, sound = nextSample_ < soundEnd_;
    StreamBlock block;
    // Pictures win ties: a frame comes before the sound that starts with it.
    if (picture && (!sound || FrameStartUs(nextFrame_) <= SampleStartUs(nextSample_))) {
        block.kind = StreamBlock::Kind::Picture;
        block.frame = nextFrame_++;
        block.startUs = FrameStartUs(block.frame);
        block.lengthUs = FrameStartUs(nextFrame_) - block.startUs;
    } else if (sound) {
        block.kind = StreamBlock::Kind::Sound;
        block.firstSample = nextSample_;
        block.endSample = nextSample_ + std::min(maxSoundRun, soundEnd_ - nextSample_);
        nextSample_ = block.endSample;
        block.startUs = SampleStartUs(block.firstSample);
        block.lengthUs = SampleStartUs(block.endSample) - block.startUs;
    }
    return block;
}

void StreamOrder::Seek(int64_t timeUs, bool precise) {
    timeUs = std::max<int64_t>(timeUs, 0);
    if (timeUs >= DurationUs()) {
        nextFrame_ = frameCount_;
        nextSample_ = soundEnd_;
        return;
    }
    // Rounds down: with a 40 ms period, 100000 µs gives frame 2, which starts at 80000.
    nextFrame_ = timeUs / (int64_t(period_) * 1000);
    if (!rate_) return;
    nextSample_ = std::min(soundEnd_, FrameStartSample(nextFrame_, period_, rate_));
    if (!precise) return;
    if (timeUs >= SampleStartUs(soundEnd_)) {
        nextSample_ = soundEnd_;
        return;
    }
    // The first sample at or after the time: below soundEnd_, so no overflow.
    const uint64_t t = uint64_t(timeUs);
    // Rounds up: at 44100 Hz, 1 µs gives (44100 + 999999) / 1000000 = 1, since sample 0 has
    // already begun.
    const uint64_t at = t / usPerSecond * rate_ + (t % usPerSecond * rate_ + usPerSecond - 1) / usPerSecond;
    nextSample_ = std::max(nextSample_, std::min(at, soundEnd_));
}

} // namespace vornfilm::vlc
