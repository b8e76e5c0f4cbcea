/*
 * Compresses colour-table indices into the LZW data of a GIF picture and appends it to a byte
 * vector. Encode follows the longest run already in its dictionary, emits that run's code, then
 * defines a new code for the run plus the byte that broke it. CodeOut packs the codes into
 * length-prefixed sub-blocks, and its Finish must come last to write what is still buffered.
 */
#include "gif_lzw.hpp"

#include <algorithm>
#include <cstring>

namespace vornfilm::cli {
namespace {

constexpr size_t dictionarySize = size_t(4096) * 256;

// Codes lowest bit first, packed into sub-blocks of 255 bytes.
class CodeOut {
  public:
    explicit CodeOut(std::vector<uint8_t> &out) : out_(out) {}
    void Put(uint32_t code, int width) {
        bits_ |= uint64_t(code) << count_;
        count_ += width;
        while (count_ >= 8) {
            Byte(uint8_t(bits_));
            bits_ >>= 8;
            count_ -= 8;
        }
    }
    void Finish() {
        // Leftover bits go out as one last byte, padded with zeros above them.
        if (count_ > 0) Byte(uint8_t(bits_));
        if (block_ > 0) Flush();
        out_.push_back(0);
    }

  private:
    void Byte(uint8_t b) {
        buffer_[block_++] = b;
        if (block_ == 255) Flush();
    }
    void Flush() {
        out_.push_back(uint8_t(block_));
        out_.insert(out_.end(), buffer_, buffer_ + block_);
        block_ = 0;
    }
    std::vector<uint8_t> &out_;
    uint64_t bits_ = 0;
    int count_ = 0;
    uint8_t buffer_[255];
    size_t block_ = 0;
};

} // namespace

// next_ is left unset, since an entry is read only after its stamp matches the current generation.
GifLzw::GifLzw() : next_(new uint16_t[dictionarySize]), stamp_(new uint16_t[dictionarySize]()) {}

GifLzw::~GifLzw() = default;

void GifLzw::Encode(std::span<const uint8_t> indices, int tableBits, std::vector<uint8_t> &out) {
    const int minimum = std::max(2, tableBits);
    const uint32_t clear = 1u << minimum, end = clear + 1;
    out.push_back(uint8_t(minimum));
    CodeOut codes(out);
    auto restart = [this] {
        if (++generation_ == 0) { // wrapped: stamps from long ago could match
            std::memset(stamp_.get(), 0, dictionarySize * sizeof(uint16_t));
            generation_ = 1;
        }
    };
    restart();
    int width = minimum + 1;
    uint32_t last = end; // the highest code defined
    codes.Put(clear, width);
    if (!indices.empty()) {
        uint32_t match = indices[0];
        for (size_t i = 1; i < indices.size(); ++i) {
            const uint8_t byte = indices[i];
            // A code below 4096 and one byte always give a slot below dictionarySize.
            const size_t slot = size_t(match) << 8 | byte;
            if (stamp_[slot] == generation_) {
                match = next_[slot];
                continue;
            }
            codes.Put(match, width);
            ++last;
            next_[slot] = uint16_t(last);
            stamp_[slot] = generation_;
            // A decoder defines each code one step later, so the width grows when last reaches 1
            // << width: with 3-bit codes, defining code 8 moves to 4 bits.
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
