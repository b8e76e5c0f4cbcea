// The code reader: codes of any width up to 32 bits, lowest bit first, from a
// stream read as little-endian 32-bit words. Each code comes out of the 64-bit
// window that the word holding its first bit and the word after it form.
#pragma once

#include <vornfilm/film_format.hpp>

#include <cstddef>
#include <cstdint>

namespace vornfilm::detail {

class CodeBitReader {
  public:
    // `bytes` is where the stream ends: nothing at or past it is read, and a
    // code that would need a bit from there sets the overrun flag.
    CodeBitReader(const uint8_t *stream, size_t bytes, uint64_t firstBit)
        : stream_(stream), bytes_(bytes), limitBits_(uint64_t{bytes} * 8), position_(firstBit) {}

    // The next `width` bits (1 to 32) as a code. After an overrun the flag
    // stays set, the position stays put and every read gives 0.
    uint32_t Read(unsigned width) {
        if (position_ + width > limitBits_) {
            // No bit is readable from now on, with no second test on the way.
            overrun_ = true;
            limitBits_ = 0;
            return 0;
        }
        const uint64_t wordByte = (position_ >> 5) << 2;
        const uint64_t window =
            wordByte + 8 <= bytes_ ? format::LoadLE64(stream_ + wordByte) : TailWindow(wordByte);
        const uint32_t code =
            static_cast<uint32_t>((window >> (position_ & 31)) & ((uint64_t{1} << width) - 1));
        position_ += width;
        return code;
    }

    [[nodiscard]] bool overrun() const { return overrun_; }
    [[nodiscard]] uint64_t position() const { return position_; }

  private:
    // The two words near the end, with the bytes past the stream taken as 0.
    uint64_t TailWindow(uint64_t wordByte) const {
        uint64_t window = 0;
        for (uint64_t i = 0; i < 8 && wordByte + i < bytes_; ++i)
            window |= uint64_t{stream_[wordByte + i]} << (8 * i);
        return window;
    }

    const uint8_t *stream_;
    size_t bytes_;
    uint64_t limitBits_;
    uint64_t position_;
    bool overrun_ = false;
};

} // namespace vornfilm::detail
