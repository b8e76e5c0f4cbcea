// PNG pictures through libspng.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "image.hpp"

namespace vornfilm::cli {

// Any PNG, converted to 8-bit RGBA. Throws InputError naming the file.
Image ReadPng(const std::string &path);

// Writes `path` as an 8-bit RGB PNG (alpha is dropped: frames are opaque).
// Throws InputError when the file cannot be written.
void WritePng(const std::string &path, const Image &image);

// The same, row by row: `row(y, out)` puts row y (top first) into `out` as
// width x 3 bytes of red, green and blue, and each row is compressed as it
// comes, so no picture is held whole.
void WritePngRows(const std::string &path, uint32_t width, uint32_t height,
                  const std::function<void(uint32_t y, uint8_t *out)> &row);

} // namespace vornfilm::cli
