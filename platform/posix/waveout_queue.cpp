#include "waveout_queue.hpp"

#include <algorithm>

namespace vornfilm::waveout {

void PlayQueue::Append(WAVEHDR *header) {
    ClearFlags(header, WHDR_DONE);
    SetFlags(header, WHDR_INQUEUE);
    headers_.push_back(header);
}

void PlayQueue::Reset() {
    for (WAVEHDR *header : headers_) {
        ClearFlags(header, WHDR_INQUEUE);
        SetFlags(header, WHDR_DONE);
    }
    headers_.clear();
    cursor_ = PlayCursor{};
    phase_ = 0;
}

uint32_t PlayQueue::FramesIn(const WAVEHDR *header) const {
    // A trailing part of a frame is not played.
    return header->dwBufferLength / format_.blockAlign;
}

uint64_t PlayQueue::LoopFrames(size_t first, size_t last) const {
    uint64_t frames = 0;
    for (size_t i = first; i <= last; ++i)
        frames += FramesIn(headers_[i]);
    return frames;
}

// Moves the cursor past headers it has finished: back to the loop's start
// while repetitions are left, else on to the next header.
void PlayQueue::Settle(PlayCursor &cursor) const {
    while (cursor.index < headers_.size()) {
        WAVEHDR *header = headers_[cursor.index];
        const DWORD flags = LoadFlags(header);
        if (cursor.frame == 0 && !cursor.inLoop && (flags & WHDR_BEGINLOOP)) {
            cursor.inLoop = true;
            cursor.loopStart = cursor.index;
            cursor.loopsLeft = header->dwLoops; // 0 and 1 both play the loop once
        }
        if (cursor.frame < FramesIn(header)) return;
        if (cursor.inLoop && (flags & WHDR_ENDLOOP)) {
            // A loop of no frames would repeat without end in no time.
            if (cursor.loopsLeft > 1 && LoopFrames(cursor.loopStart, cursor.index) > 0) {
                --cursor.loopsLeft;
                cursor.index = cursor.loopStart;
                cursor.frame = 0;
                continue;
            }
            cursor.inLoop = false;
        }
        ++cursor.index;
        cursor.frame = 0;
    }
}

// Hands back the headers behind the cursor; those of a loop under way stay
// until its last repetition has passed.
void PlayQueue::Retire() {
    const size_t finished = cursor_.inLoop ? cursor_.loopStart : cursor_.index;
    for (size_t i = 0; i < finished; ++i) {
        WAVEHDR *header = headers_.front();
        headers_.pop_front();
        ClearFlags(header, WHDR_INQUEUE);
        SetFlags(header, WHDR_DONE);
    }
    cursor_.index -= finished;
    if (cursor_.inLoop) cursor_.loopStart -= finished;
}

void PlayQueue::ReadFrame(const PlayCursor &cursor, int32_t &left, int32_t &right) const {
    const auto *bytes = reinterpret_cast<const uint8_t *>(headers_[cursor.index]->lpData) +
                        size_t{cursor.frame} * format_.blockAlign;
    auto sample = [&](unsigned channel) -> int32_t {
        if (format_.bitsPerSample == 8) return (int32_t{bytes[channel]} - 128) * 256;
        const uint8_t *p = bytes + 2 * channel;
        return static_cast<int16_t>(static_cast<uint16_t>(p[0] | (p[1] << 8)));
    };
    left = sample(0);
    right = format_.channels == 2 ? sample(1) : left;
}

void PlayQueue::Render(int32_t *mix, uint32_t frameCount, uint32_t outRate, unsigned outChannels,
                       Gains gains) {
    for (uint32_t k = 0; k < frameCount; ++k) {
        Settle(cursor_);
        Retire();
        if (cursor_.index >= headers_.size()) {
            phase_ = 0;
            break;
        }
        if (mix != nullptr) {
            int32_t left = 0, right = 0;
            ReadFrame(cursor_, left, right);
            if (phase_ != 0) {
                PlayCursor next = cursor_;
                ++next.frame;
                Settle(next);
                int32_t nextLeft = 0, nextRight = 0;
                if (next.index < headers_.size()) ReadFrame(next, nextLeft, nextRight);
                const auto weight = static_cast<int64_t>(phase_);
                left += static_cast<int32_t>(int64_t{nextLeft - left} * weight / outRate);
                right += static_cast<int32_t>(int64_t{nextRight - right} * weight / outRate);
            }
            left = static_cast<int32_t>(int64_t{left} * gains.left / 65535);
            right = static_cast<int32_t>(int64_t{right} * gains.right / 65535);
            if (outChannels == 2) {
                mix[2 * size_t{k}] += left;
                mix[2 * size_t{k} + 1] += right;
            } else {
                mix[k] += (left + right) / 2;
            }
        }
        phase_ += format_.rate;
        while (phase_ >= outRate) {
            phase_ -= outRate;
            ++cursor_.frame;
            Settle(cursor_);
            if (cursor_.index >= headers_.size()) {
                phase_ = 0;
                break;
            }
        }
    }
    // Buffers that end exactly at the end of the span are done now.
    Settle(cursor_);
    Retire();
}

} // namespace vornfilm::waveout
