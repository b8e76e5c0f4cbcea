// Shrinking a picture to fit a square, as thumbnails are made.
#pragma once

#include "host/image.hpp"

namespace vornfilm::cli {

// The picture scaled down, keeping its shape, so that its longer side is
// `side` pixels (never enlarged). Each pixel is the mean of the area of the
// picture it covers, weighted by how much of each pixel it covers.
Image FitWithin(const Image &image, int side);

} // namespace vornfilm::cli
