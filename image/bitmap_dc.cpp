// Exports VornDIB_GetDC, _ReleaseDC.
// The bitmap's memory device context: made on the first GetDC, with the
// bitmap selected and a mapping from the display size onto the pixels, and
// deleted by the ReleaseDC that ends the last one.
#include "image/bitmap_layout.hpp"

extern "C" {

VORNFILM_API HDC VORNFILM_CALL VornDIB_GetDC(VornDIB *dib) {
    if (dib->dcRefCount <= 0) {
        const HDC dc = CreateCompatibleDC(nullptr);
        if (dc == nullptr) return nullptr;
        dib->dcRefCount = 0;
        dib->dc = dc;
        dib->previousObject = SelectObject(dc, dib->bitmapHandle);
        dib->previousStretchMode = SetStretchBltMode(dc, COLORONCOLOR);
    }
    if (vornfilm::image::DisplayMatchesPixels(*dib)) {
        SetMapMode(dib->dc, MM_TEXT);
    } else {
        const vornfilm::image::DisplaySize display = vornfilm::image::EffectiveDisplaySize(*dib);
        SetMapMode(dib->dc, MM_ANISOTROPIC);
        SetWindowExtEx(dib->dc, display.width, display.height, nullptr);
        SetViewportExtEx(dib->dc, dib->pixelWidth, dib->pixelHeight, nullptr);
    }
    ++dib->dcRefCount;
    return dib->dc;
}

VORNFILM_API int32_t VORNFILM_CALL VornDIB_ReleaseDC(VornDIB *dib) {
    // Without an outstanding GetDC there is nothing to end.
    if (dib->dcRefCount <= 0) {
        dib->dcRefCount = 0;
        return 0;
    }
    if (--dib->dcRefCount > 0) return dib->dcRefCount;
    SetStretchBltMode(dib->dc, dib->previousStretchMode);
    if (dib->previousObject != nullptr) SelectObject(dib->dc, dib->previousObject);
    const BOOL deleted = DeleteDC(dib->dc);
    dib->dc = nullptr;
    return deleted;
}

} // extern "C"
