// The colour reduction proper, by ImageMagick.
#include <algorithm>
#include <mutex>
#include <stdexcept>

#include <magick/MagickCore.h>

#include "quantise.hpp"

namespace vornfilm::cli {

// Lays the pixels, three bytes each, out as a temporary picture whose shape means nothing, has
// ImageMagick reduce it and returns the colormap it leaves. `rgb` must hold at least one pixel, or
// the division for the rows has a zero divisor.
std::vector<Rgb> ReducedPalette(const std::vector<uint8_t> &rgb, size_t maxColours) {
    static std::once_flag started;
    std::call_once(started, [] { MagickCoreGenesis(nullptr, MagickFalse); });
    const size_t count = rgb.size() / 3;
    const size_t columns = std::min<size_t>(count, 1024), rows = count / columns;
    ExceptionInfo *exception = AcquireExceptionInfo();
    ::Image *image = ConstituteImage(columns, rows, "RGB", CharPixel, rgb.data(), exception);
    std::vector<Rgb> palette;
    if (image) {
        QuantizeInfo info;
        GetQuantizeInfo(&info);
        info.number_colors = maxColours;
        info.dither_method = NoDitherMethod;
        info.dither = MagickFalse;
        if (QuantizeImage(&info, image) == MagickTrue && image->colormap)
            for (size_t i = 0; i < image->colors; ++i) {
                const PixelPacket &c = image->colormap[i];
                auto eight = [](Quantum q) {
                    // Scales to 8 bits and rounds to nearest: with a QuantumRange of 65535, 32768
                    // gives (32768 x 255 + 32767) / 65535 = 128.
                    return uint8_t((unsigned(q) * 255u + QuantumRange / 2) / QuantumRange);
                };
                palette.push_back({eight(c.red), eight(c.green), eight(c.blue)});
            }
        DestroyImage(image);
    }
    DestroyExceptionInfo(exception);
    // A picture that could not be made and a reduction that failed both arrive here with no
    // colours, after the library's objects are released.
    if (palette.empty()) throw std::runtime_error("colour reduction failed");
    return palette;
}

} // namespace vornfilm::cli
