// Palette indices for pictures of few colours, given in order of first sight
// and kept from picture to picture, so a series shares one palette.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "host/image.hpp"

namespace vornfilm::cli {

class ColourIndex {
  public:
    explicit ColourIndex(size_t maxColours = 256);

    // The index of every pixel of `image`, in row order; false (and the
    // palette as it was) when the picture would take the palette past its
    // limit.
    bool Map(const Image &image, std::vector<uint8_t> &indices);
    // The same for the rectangle at (left, top), width x height, of `image`.
    bool MapRegion(const Image &image, int left, int top, int width, int height,
                   std::vector<uint8_t> &indices);
    // The index of one colour, adding it when there is room; -1 when full.
    int Find(uint32_t rgb);

    const std::vector<std::array<uint8_t, 3>> &Palette() const { return palette_; }
    size_t Limit() const { return limit_; }

  private:
    void Forget(uint32_t rgb);

    static constexpr uint32_t empty = 0xFFFFFFFFu;
    std::vector<uint32_t> keys_; // open addressing: 0x00RRGGBB or empty
    std::vector<uint8_t> values_;
    std::vector<std::array<uint8_t, 3>> palette_;
    size_t limit_;
};

} // namespace vornfilm::cli
