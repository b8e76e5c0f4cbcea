#include "writer/lzw_encoder.hpp"

#include "writer/byte_writer.hpp"

#include <vornfilm/film_format.hpp>
#include <vornfilm/writer.hpp>

#include <memory>

namespace vornfilm::detail {
namespace {

using format::kEndCode;
using format::kFirstCodeBit;
using format::kFirstCodeWidth;
using format::kFirstStringCode;
using format::kLargestCode;

// Strings of the dictionary as (prefix code, next byte) -> code, open
// addressing with twice as many slots as codes can ever be defined.
class Dictionary {
  public:
    Dictionary() : keys_(new uint32_t[kSlots]()), codes_(new uint16_t[kSlots]) {}

    // The code of the string `prefix` + `byte`, or 0 when there is none.
    uint32_t Find(uint32_t prefix, uint8_t byte) const {
        const uint32_t key = Key(prefix, byte);
        for (uint32_t slot = Hash(key);; slot = (slot + 1) & (kSlots - 1)) {
            if (keys_[slot] == key) return codes_[slot];
            if (keys_[slot] == 0) return 0;
        }
    }

    void Add(uint32_t prefix, uint8_t byte, uint32_t code) {
        const uint32_t key = Key(prefix, byte);
        uint32_t slot = Hash(key);
        while (keys_[slot] != 0)
            slot = (slot + 1) & (kSlots - 1);
        keys_[slot] = key;
        codes_[slot] = static_cast<uint16_t>(code);
    }

  private:
    static constexpr uint32_t kSlots = 1u << 16;
    static uint32_t Key(uint32_t prefix, uint8_t byte) { return (prefix << 8 | byte) + 1; }
    static uint32_t Hash(uint32_t key) { return (key * 2654435761u) >> 16; }

    std::unique_ptr<uint32_t[]> keys_; // 0: empty slot
    std::unique_ptr<uint16_t[]> codes_;
};

class CodeWriter {
  public:
    explicit CodeWriter(std::vector<uint8_t> &out) : out_(out) {}

    // Writes the next code at the width the player reads it with, then
    // widens as the player does after reading it.
    void Put(uint32_t code) {
        window_ |= uint64_t{code} << bits_;
        bits_ += width_;
        while (bits_ >= 32) {
            PutLE32(out_, static_cast<uint32_t>(window_));
            window_ >>= 32;
            bits_ -= 32;
        }
        ++stats_.codeCount;
        if (kEndCode + stats_.codeCount >= (uint64_t{1} << width_)) {
            if (width_ == 32) throw WriterError("frame too long for the code stream");
            ++width_;
        }
    }

    EncodeStats Finish() {
        if (bits_ > 0) PutLE32(out_, static_cast<uint32_t>(window_));
        stats_.lastWidth = width_;
        return stats_;
    }

  private:
    std::vector<uint8_t> &out_;
    uint64_t window_ = 0;
    unsigned bits_ = kFirstCodeBit; // bits 0-8 of the first word stay clear
    unsigned width_ = kFirstCodeWidth;
    EncodeStats stats_;
};

} // namespace

EncodeStats AppendCodeStream(std::span<const uint8_t> decoded, std::vector<uint8_t> &out) {
    CodeWriter writer(out);
    if (!decoded.empty()) {
        Dictionary dictionary;
        uint32_t nextCode =
            kFirstStringCode; // 256 + the number of codes written, until the dictionary is full
        uint32_t match = decoded[0];
        for (size_t i = 1; i < decoded.size(); ++i) {
            const uint8_t byte = decoded[i];
            if (const uint32_t longer = dictionary.Find(match, byte); longer != 0) {
                match = longer;
                continue;
            }
            writer.Put(match);
            if (nextCode <= kLargestCode) dictionary.Add(match, byte, nextCode++);
            match = byte;
        }
        writer.Put(match);
    }
    writer.Put(kEndCode);
    return writer.Finish();
}

} // namespace vornfilm::detail
