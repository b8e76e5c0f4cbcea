// Exports VornDIB_Plot.
// Drawing a whole bitmap on a device context.
#include "image/bitmap_layout.hpp"

extern "C" {

VORNFILM_API int32_t VORNFILM_CALL VornDIB_Plot(VornDIB *dib, HDC hdc, int32_t x, int32_t y) {
    if (dib->header == nullptr || dib->pixels == nullptr) return 0;
    // All of the bitmap's pixels go into its display size, in the DC's logical units.
    const vornfilm::image::DisplaySize display = vornfilm::image::EffectiveDisplaySize(*dib);
    return StretchDIBits(hdc, x, y, display.width, display.height, 0, 0, dib->pixelWidth, dib->pixelHeight,
                         dib->pixels, reinterpret_cast<const BITMAPINFO *>(dib->header), DIB_RGB_COLORS,
                         SRCCOPY);
}

} // extern "C"
