/*
 * Turns one image's palette indices into a GIF LZW stream in a single pass. Encode grows the
 * current match while a dictionary in strings_ knows the longer string, and otherwise sends the
 * match's code and defines the new string. CodeOut packs the codes into bytes and only at the end
 * cuts them into sub-blocks. The dictionary memory is kept between calls but its contents are not,
 * so one object can encode image after image, though not two at once.
 */
#include "formats/gif_lzw.hpp"

#include <algorithm>
#include <cstring>

namespace vornfilm::cli {
namespace {

// Four slots for each string a dictionary holds: short probes.
constexpr int slotBits = 14;
constexpr size_t slotCount = size_t(1) << slotBits;
// No key is all ones: a prefix code of 4095 is never looked up, since the
// dictionary starts again as soon as code 4095 is defined.
constexpr uint32_t emptySlot = 0xFFFFFFFFu;

size_t FirstSlot(uint32_t key) {
    // Multiplies modulo 2^32 and keeps the top 14 bits, which depend on the whole key, so the
    // result is below slotCount.
    return (key * 2654435761u) >> (32 - slotBits);
}

// Codes lowest bit first, gathered whole and then cut into sub-blocks of
// 255 bytes.
class CodeOut {
  public:
    explicit CodeOut(std::vector<uint8_t> &out) : out_(out) { packed_.reserve(1 << 16); }
    void Put(uint32_t code, int width) {
        // Fewer than 32 bits wait here between calls and a code has at most 12, so the 64-bit
        // store cannot overflow.
        bits_ |= uint64_t(code) << count_;
        count_ += width;
        if (count_ >= 32) {
            const uint32_t word = uint32_t(bits_);
            packed_.insert(packed_.end(),
                           {uint8_t(word), uint8_t(word >> 8), uint8_t(word >> 16), uint8_t(word >> 24)});
            bits_ >>= 32;
            count_ -= 32;
        }
    }
    void Finish() {
        // The last partial byte goes out with zeros in its unused high bits.
        for (; count_ > 0; count_ -= 8, bits_ >>= 8)
            packed_.push_back(uint8_t(bits_));
        for (size_t at = 0; at < packed_.size(); at += 255) {
            const size_t length = std::min<size_t>(255, packed_.size() - at);
            out_.push_back(uint8_t(length));
            out_.insert(out_.end(), packed_.begin() + std::ptrdiff_t(at),
                        packed_.begin() + std::ptrdiff_t(at + length));
        }
        out_.push_back(0);
    }

  private:
    std::vector<uint8_t> &out_;
    std::vector<uint8_t> packed_;
    uint64_t bits_ = 0;
    int count_ = 0;
};

} // namespace

GifLzw::GifLzw() : strings_(new uint32_t[slotCount]) {}

GifLzw::~GifLzw() = default;

void GifLzw::Encode(std::span<const uint8_t> indices, int tableBits, std::vector<uint8_t> &out) {
    // GIF allows no minimum code size below 2, so a two-colour image is coded as if it had four.
    const int minimum = std::max(2, tableBits);
    const uint32_t clear = 1u << minimum, end = clear + 1;
    out.push_back(uint8_t(minimum));
    CodeOut codes(out);
    uint32_t *strings = strings_.get();
    auto restart = [strings] { std::memset(strings, 0xFF, slotCount * sizeof(uint32_t)); };
    // The constructor leaves the table uninitialised, so this must come before the first lookup.
    restart();
    int width = minimum + 1;
    uint32_t last = end; // the highest code defined
    codes.Put(clear, width);
    if (!indices.empty()) {
        // Indices 1, 1, 1 with tableBits 2 send clear (4), then 1 while defining 6 as "1 1", then
        // 6 and end (5), three bits each: the bytes 8C 0B.
        uint32_t match = indices[0];
        for (size_t i = 1; i < indices.size(); ++i) {
            const uint8_t byte = indices[i];
            const uint32_t key = match << 8 | byte;
            size_t slot = FirstSlot(key);
            uint32_t entry = strings[slot];
            // Probing ends at the key or at an empty slot; at most a quarter of the slots fill, so
            // there is one.
            while (entry != emptySlot && entry >> 12 != key) {
                slot = (slot + 1) & (slotCount - 1);
                entry = strings[slot];
            }
            if (entry != emptySlot) {
                match = entry & 0xFFFu;
                continue;
            }
            codes.Put(match, width);
            ++last;
            strings[slot] = key << 12 | last;
            // The width grows once the code just defined needs it: with minimum 2, defining 8
            // moves from 3 to 4 bits. Decoders count the same way, so a change here breaks the
            // stream.
            if (last >= (1u << width) && width < 12) ++width;
            if (last == 4095) {
                // The dictionary is full: start again.
                codes.Put(clear, width);
                restart();
                width = minimum + 1;
                last = end;
            }
            match = byte;
        }
        codes.Put(match, width);
    }
    codes.Put(end, width);
    codes.Finish();
}

} // namespace vornfilm::cli
