// The LZW code stream of one GIF image: what follows its image descriptor
// (the minimum code size, the codes in sub-blocks of up to 255 bytes, and
// the empty block that ends them).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace vornfilm::cli {

class GifLzw {
  public:
    GifLzw();
    ~GifLzw();
    GifLzw(const GifLzw &) = delete;
    GifLzw &operator=(const GifLzw &) = delete;

    // Appends the stream of `indices` (each below 1 << tableBits) to `out`.
    void Encode(std::span<const uint8_t> indices, int tableBits, std::vector<uint8_t> &out);

  private:
    // The string of code c followed by byte b is code next_[c * 256 + b]
    // when stamp_ there is the current generation; a new generation empties
    // the dictionary without clearing four megabytes.
    std::unique_ptr<uint16_t[]> next_;
    std::unique_ptr<uint16_t[]> stamp_;
    uint16_t generation_ = 0;
};

} // namespace vornfilm::cli
