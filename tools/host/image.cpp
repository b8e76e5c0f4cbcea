/*
 * Enlarges a picture by a whole factor: each output pixel copies the source pixel at its own
 * coordinates divided by scale.
 */
#include "host/image.hpp"

#include <cstring>

namespace vornfilm::cli {

Image ScaleNearest(const Image &image, int scale) {
    if (scale == 1) return image;
    Image out(image.width * scale, image.height * scale);
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x)
            std::memcpy(out.At(x, y), image.At(x / scale, y / scale), 4);
    return out;
}

} // namespace vornfilm::cli
