// Palettes for pictures: the exact colours when they fit, median cut otherwise.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "image.hpp"

namespace vornfilm::cli {

using Rgb = std::array<uint8_t, 3>;

// At most maxColours colours that stand for every pixel of the pictures:
// exactly their colours when there are no more than maxColours of them.
std::vector<Rgb> BuildPalette(std::span<const Image> images, size_t maxColours);

// The index of the palette colour nearest to each pixel (squared RGB distance,
// first of equals), in row order.
std::vector<uint8_t> MapToPalette(const Image &image, std::span<const Rgb> palette);

} // namespace vornfilm::cli
