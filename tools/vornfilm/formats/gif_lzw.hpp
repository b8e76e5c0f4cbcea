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
    // The strings defined since the last clear code, at most 4096: each
    // entry holds the code of (prefix code, next byte) in its low 12 bits
    // under the 20 bits of that key, found by open addressing in a table
    // small enough to stay in the cache, emptied at each clear code.
    std::unique_ptr<uint32_t[]> strings_;
};

} // namespace vornfilm::cli
