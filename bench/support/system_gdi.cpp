/*
 * Builds a memory DC with a DIB section selected into it, stretches source bitmaps into that
 * section, and takes both apart on destruction. The constructor returns at the first handle it
 * fails to get, leaving previous_ null, so Ready reports true only after the bitmap has been
 * selected.
 */
#include "bench/support/system_gdi.hpp"

#include <windows.h>

namespace vornfilm::bench {

SystemGdiTarget::SystemGdiTarget(const void *bitmapInfo) {
    const HDC dc = CreateCompatibleDC(nullptr);
    dc_ = dc;
    if (dc == nullptr) return;
    void *bits = nullptr;
    const HBITMAP bitmap =
        CreateDIBSection(dc, static_cast<const BITMAPINFO *>(bitmapInfo), DIB_RGB_COLORS, &bits, nullptr, 0);
    bitmap_ = bitmap;
    if (bitmap == nullptr) return;
    pixels_ = static_cast<uint8_t *>(bits);
    previous_ = SelectObject(dc, bitmap);
    SetStretchBltMode(dc, COLORONCOLOR);
}

SystemGdiTarget::~SystemGdiTarget() {
    const auto dc = static_cast<HDC>(dc_);
    // GDI does not delete a bitmap that is still selected into a DC, so the old object goes back
    // first.
    if (previous_ != nullptr) SelectObject(dc, static_cast<HGDIOBJ>(previous_));
    if (bitmap_ != nullptr) DeleteObject(static_cast<HGDIOBJ>(bitmap_));
    if (dc != nullptr) DeleteDC(dc);
}

int SystemGdiTarget::Draw(int x, int y, int width, int height, int sourceWidth, int sourceHeight,
                          const void *bits, const void *bitmapInfo) {
    return StretchDIBits(static_cast<HDC>(dc_), x, y, width, height, 0, 0, sourceWidth, sourceHeight, bits,
                         static_cast<const BITMAPINFO *>(bitmapInfo), DIB_RGB_COLORS, SRCCOPY);
}

} // namespace vornfilm::bench
