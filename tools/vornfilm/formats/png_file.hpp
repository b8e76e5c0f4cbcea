// PNG pictures: read through libspng, written through libdeflate (or zlib
// for pictures too big to hold whole).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "host/image.hpp"

namespace vornfilm::cli {

// Any PNG, converted to 8-bit RGBA. Throws InputError naming the file.
Image ReadPng(const std::string &path);

// The same without the limit on a side that pictures made into films keep:
// a film's own frames, unpacked, may be wider. The pixel count is checked.
Image ReadFramePng(const std::string &path);

// A PNG's palette indices as they stand, one byte a pixel in row order, with
// its palette; `indexed` is false (and nothing else set) for a PNG that has
// no palette. Throws InputError naming the file.
struct PngIndices {
    bool indexed = false;
    int width = 0, height = 0;
    std::vector<uint8_t> indices;
    std::vector<std::array<uint8_t, 3>> palette;
};
PngIndices ReadPngIndices(const std::string &path);

// Writes an 8-bit RGBA PNG from width x height x 4 bytes in row order.
void WriteRgbaPng(const std::string &path, int width, int height, std::span<const uint8_t> rgba,
                  const std::string &shownAs = {});

// Writes `path` as an 8-bit RGB PNG (alpha is dropped: frames are opaque).
// Errors name `shownAs` (the user's name for a temporary file) when given.
void WritePng(const std::string &path, const Image &image, const std::string &shownAs = {});

// Writes an indexed PNG: one palette index a pixel, in row order, at the
// smallest bit depth (1, 2, 4 or 8) that holds the palette (1 to 256 colours).
void WriteIndexedPng(const std::string &path, int width, int height, std::span<const uint8_t> indices,
                     std::span<const std::array<uint8_t, 3>> palette, const std::string &shownAs = {});

// The same, row by row: `row(y, out)` puts row y (top first) into `out` as
// width x 3 bytes of red, green and blue, and each row is compressed as it
// comes, so no picture is held whole.
void WritePngRows(const std::string &path, uint32_t width, uint32_t height,
                  const std::function<void(uint32_t y, uint8_t *out)> &row, const std::string &shownAs = {});

// An indexed PNG row by row: `row(y, out)` puts row y's width palette indices
// into `out`. Palette entry `clearEntry`, when it is 0 or more, is shown
// see-through (a tRNS chunk); every other entry is opaque.
void WriteIndexedPngRows(const std::string &path, uint32_t width, uint32_t height,
                         std::span<const std::array<uint8_t, 3>> palette,
                         const std::function<void(uint32_t y, uint8_t *out)> &row,
                         const std::string &shownAs = {}, int clearEntry = -1);

} // namespace vornfilm::cli
