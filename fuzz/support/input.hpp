// Splitting one fuzz input into the pieces a target needs.
//
// Inputs are laid out front to back: length-prefixed sections (a 32-bit
// little-endian byte count, clamped to what is left, then the bytes), then
// control bytes that steer the target. Control values past the end of the
// input read as 0, so every prefix of an input is itself a valid input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace vornfilm::fuzz {

class InputReader {
  public:
    explicit InputReader(std::span<const uint8_t> data) : data_(data) {}

    // A section: its 32-bit length word, then that many bytes (fewer at the
    // end of the input).
    std::span<const uint8_t> Section() {
        const uint32_t length = U32();
        const size_t take = length < Left() ? length : Left();
        std::span<const uint8_t> piece = data_.subspan(position_, take);
        position_ += take;
        return piece;
    }

    uint8_t U8() { return position_ < data_.size() ? data_[position_++] : 0; }
    uint16_t U16() { return static_cast<uint16_t>(U8() | (U8() << 8)); }
    uint32_t U32() {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= static_cast<uint32_t>(U8()) << (8 * i);
        return value;
    }
    int32_t I32() { return static_cast<int32_t>(U32()); }
    bool Bit() { return (U8() & 1) != 0; }
    // A value in [0, bound); 0 when bound is 0.
    uint32_t Below(uint32_t bound) { return bound == 0 ? 0 : U32() % bound; }
    // A value in [low, high].
    int32_t InRange(int32_t low, int32_t high) {
        const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(high) - low) + 1;
        return static_cast<int32_t>(low + static_cast<int64_t>(U32() % span));
    }

    size_t Left() const { return data_.size() - position_; }
    bool Empty() const { return Left() == 0; }
    std::span<const uint8_t> Rest() const { return data_.subspan(position_); }

  private:
    std::span<const uint8_t> data_;
    size_t position_ = 0;
};

// The inverse of InputReader::Section, for the seed maker.
inline void AppendSection(std::vector<uint8_t> &out, std::span<const uint8_t> bytes) {
    const auto length = static_cast<uint32_t>(bytes.size());
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<uint8_t>(length >> (8 * i)));
    out.insert(out.end(), bytes.begin(), bytes.end());
}

inline uint32_t LoadLE32(const uint8_t *p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

inline void StoreLE32(uint8_t *p, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}

} // namespace vornfilm::fuzz
