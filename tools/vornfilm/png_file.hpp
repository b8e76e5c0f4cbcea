// PNG pictures through libspng.
#pragma once

#include <string>

#include "image.hpp"

namespace vornfilm::cli {

// Any PNG, converted to 8-bit RGBA. Throws InputError naming the file.
Image ReadPng(const std::string &path);

// Writes `path` as an 8-bit RGB PNG (alpha is dropped: frames are opaque).
// Throws InputError when the file cannot be written.
void WritePng(const std::string &path, const Image &image);

} // namespace vornfilm::cli
