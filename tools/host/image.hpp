// A picture in memory: 8-bit RGBA, rows top first, no padding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vornfilm::cli {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba; // width * height * 4 bytes

    Image() = default;
    Image(int w, int h) : width(w), height(h), rgba(size_t(w) * size_t(h) * 4, 0) {}
    uint8_t *At(int x, int y) { return rgba.data() + (size_t(y) * size_t(width) + size_t(x)) * 4; }
    const uint8_t *At(int x, int y) const {
        return rgba.data() + (size_t(y) * size_t(width) + size_t(x)) * 4;
    }
    bool operator==(const Image &) const = default;
};

// Every pixel repeated `scale` times across and down.
Image ScaleNearest(const Image &image, int scale);

} // namespace vornfilm::cli
