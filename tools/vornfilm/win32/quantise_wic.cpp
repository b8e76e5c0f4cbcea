// The colour reduction proper in vornfilm.exe: the Windows Imaging
// Component's own palette for the sample of pixels (refined afterwards as
// on Linux).
#include <algorithm>

#include "host/quantise.hpp"
#include "win32/wic.hpp"

namespace vornfilm::cli {

std::vector<Rgb> ReducedPalette(const std::vector<uint8_t> &rgb, size_t maxColours) {
    using win32::Check;
    const size_t count = rgb.size() / 3;
    if (count == 0) return {};
    // One bitmap of at most 1024 columns; the last row is filled with the last pixel.
    const size_t columns = std::min<size_t>(count, 1024), rows = (count + columns - 1) / columns;
    std::vector<uint8_t> bgrx(columns * rows * 4, 0);
    for (size_t i = 0; i < columns * rows; ++i) {
        const uint8_t *p = &rgb[std::min(i, count - 1) * 3];
        bgrx[i * 4] = p[2], bgrx[i * 4 + 1] = p[1], bgrx[i * 4 + 2] = p[0];
    }
    const std::string context = "cannot choose a palette";
    win32::Com<IWICBitmap> bitmap;
    Check(win32::Wic().CreateBitmapFromMemory(UINT(columns), UINT(rows), GUID_WICPixelFormat32bppBGR,
                                              UINT(columns * 4), UINT(bgrx.size()), bgrx.data(),
                                              bitmap.Out()),
          context);
    win32::Com<IWICPalette> palette;
    Check(win32::Wic().CreatePalette(palette.Out()), context);
    Check(palette->InitializeFromBitmap(bitmap.Get(), UINT(std::clamp<size_t>(maxColours, 2, 256)), FALSE),
          context);
    UINT colours = 0;
    Check(palette->GetColorCount(&colours), context);
    std::vector<WICColor> table(std::max(colours, 1u));
    Check(palette->GetColors(colours, table.data(), &colours), context);
    std::vector<Rgb> out;
    for (UINT i = 0; i < colours && out.size() < maxColours; ++i)
        out.push_back({uint8_t(table[i] >> 16), uint8_t(table[i] >> 8), uint8_t(table[i])});
    return out;
}

} // namespace vornfilm::cli
