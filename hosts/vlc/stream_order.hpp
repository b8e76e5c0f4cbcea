// The order in which a film's pictures and sound go to a player that wants
// one block at a time in time order: frame f at f periods, the soundtrack in
// short runs of samples between them, from wherever a seek put it.
#pragma once

#include <cstdint>

namespace vornfilm::vlc {

struct StreamBlock {
    enum class Kind { Picture, Sound, End } kind = Kind::End;
    int64_t frame = 0;                       // Picture: the frame to draw
    uint64_t firstSample = 0, endSample = 0; // Sound: sample frames [first, end)
    int64_t startUs = 0, lengthUs = 0;       // from the film's start, in microseconds
};

class StreamOrder {
  public:
    // Sound runs are at most this many sample frames (0.1 s at 44.1 kHz).
    static constexpr uint64_t maxSoundRun = 4410;

    // `rate` 0: a film without sound.
    StreamOrder(int64_t frameCount, int32_t framePeriod, uint32_t rate);

    int64_t DurationUs() const { return FrameStartUs(frameCount_); }
    // Where the next block starts (the duration once all are given).
    int64_t PositionUs() const;

    // The next block, and moves past it.
    StreamBlock Next();

    // The frame on show at `timeUs` comes next. Sound follows from that
    // frame's start, or from `timeUs` itself when `precise`; at or past the
    // end nothing follows.
    void Seek(int64_t timeUs, bool precise);

    // Frame `frame`'s start; starts past what 64-bit microseconds hold are
    // held at a far time that still leaves room for a player's arithmetic.
    int64_t FrameStartUs(int64_t frame) const;
    int64_t SampleStartUs(uint64_t sample) const;

  private:
    int64_t frameCount_;
    int32_t period_;
    uint32_t rate_;
    uint64_t soundEnd_;
    int64_t nextFrame_ = 0;
    uint64_t nextSample_ = 0;
};

} // namespace vornfilm::vlc
