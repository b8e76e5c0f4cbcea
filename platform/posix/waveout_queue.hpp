// The play queue of one wave-output device and the renderer that plays it:
// buffers in the order written, loops as flagged, each buffer marked done
// when the play position has passed its end.
#pragma once

#include <vornfilm/platform.h>

#include <cstdint>
#include <deque>

namespace vornfilm::waveout {

// Hosts read dwFlags without taking the device's lock, so every change the
// device makes to it is atomic. The compiler's builtins, as older C++
// libraries (the web build's among them) lack std::atomic_ref.
inline DWORD LoadFlags(WAVEHDR *header) {
    return __atomic_load_n(&header->dwFlags, __ATOMIC_ACQUIRE);
}
inline void SetFlags(WAVEHDR *header, DWORD bits) {
    __atomic_fetch_or(&header->dwFlags, bits, __ATOMIC_ACQ_REL);
}
inline void ClearFlags(WAVEHDR *header, DWORD bits) {
    __atomic_fetch_and(&header->dwFlags, ~bits, __ATOMIC_ACQ_REL);
}

struct SourceFormat {
    uint32_t rate = 0;
    uint16_t channels = 1;
    uint16_t bitsPerSample = 16;
    uint16_t blockAlign = 2;
};

// A play position: the header it is in (counted from the queue's front),
// the frame within it, and the loop being played, if any.
struct PlayCursor {
    size_t index = 0;
    uint32_t frame = 0;
    bool inLoop = false;
    size_t loopStart = 0;
    uint32_t loopsLeft = 0;
};

// Left and right gains, 0 (silent) to 65535 (full).
struct Gains {
    uint32_t left = 65535;
    uint32_t right = 65535;
};

class PlayQueue {
  public:
    explicit PlayQueue(const SourceFormat &format) : format_(format) {}

    const SourceFormat &format() const { return format_; }
    bool empty() const { return headers_.empty(); }

    // Queues a prepared header: WHDR_DONE cleared, WHDR_INQUEUE set.
    void Append(WAVEHDR *header);

    // Every queued header marked done at once, the position back to the start.
    void Reset();

    // Plays frameCount frames at outRate. With mix set, adds what was played,
    // after gains, to mix (outChannels interleaved); without, only advances.
    // Rates that differ are bridged by linear interpolation between
    // neighbouring source frames; when they match, samples pass unchanged.
    void Render(int32_t *mix, uint32_t frameCount, uint32_t outRate, unsigned outChannels, Gains gains);

    // Starts the resampler afresh, as when the output rate changes.
    void RestartPhase() { phase_ = 0; }

  private:
    uint32_t FramesIn(const WAVEHDR *header) const;
    uint64_t LoopFrames(size_t first, size_t last) const;
    void Settle(PlayCursor &cursor) const;
    void Retire();
    void ReadFrame(const PlayCursor &cursor, int32_t &left, int32_t &right) const;

    SourceFormat format_;
    std::deque<WAVEHDR *> headers_;
    PlayCursor cursor_;
    uint64_t phase_ = 0; // source progress within the current frame, in 1/outRate units
};

} // namespace vornfilm::waveout
