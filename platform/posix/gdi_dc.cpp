// Memory device contexts and the selection and deletion of objects.
//
// As on Windows, a new memory DC holds the stock 1x1 monochrome bitmap, a
// bitmap other than the stock one is selected into at most one DC, and a
// bitmap deleted while selected stays usable until it leaves its DC, and
// goes then.
#include "gdi_objects.hpp"

using namespace vornfilm::gdi;

extern "C" {

HDC WINAPI CreateCompatibleDC(HDC hdc) {
    ObjectTable &objects = Objects();
    std::lock_guard lock(objects.mutex);
    // Every DC here is a memory DC, so any valid DC is a fit reference.
    if (hdc != nullptr && objects.Find<DcObject>(hdc) == nullptr) return nullptr;
    DcObject dc;
    dc.bitmap = objects.StockBitmap();
    return ToHandle<HDC>(objects.Add(dc));
}

BOOL WINAPI DeleteDC(HDC hdc) {
    ObjectTable &objects = Objects();
    std::lock_guard lock(objects.mutex);
    DcObject *dc = objects.Find<DcObject>(hdc);
    if (dc == nullptr) return FALSE;
    const HGDIOBJ selected = dc->bitmap;
    objects.Remove(reinterpret_cast<uintptr_t>(hdc));
    objects.Deselect(selected);
    return TRUE;
}

HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h) {
    ObjectTable &objects = Objects();
    std::lock_guard lock(objects.mutex);
    DcObject *dc = objects.Find<DcObject>(hdc);
    BitmapObject *bitmap = objects.Find<BitmapObject>(h);
    // Only bitmaps are selectable here; the failure value for anything but a region is NULL.
    if (dc == nullptr || bitmap == nullptr) return nullptr;
    if (!bitmap->stock && bitmap->selectedInto != nullptr && bitmap->selectedInto != hdc) return nullptr;
    const HGDIOBJ previous = dc->bitmap;
    if (previous == h) return previous;
    if (!bitmap->stock) bitmap->selectedInto = hdc;
    dc->bitmap = h;
    objects.Deselect(previous);
    return previous;
}

BOOL WINAPI DeleteObject(HGDIOBJ ho) {
    ObjectTable &objects = Objects();
    std::lock_guard lock(objects.mutex);
    if (auto *bitmap = objects.Find<BitmapObject>(ho)) {
        if (bitmap->stock) return TRUE; // deleting a stock object is harmless and does nothing
        if (bitmap->selectedInto != nullptr) {
            bitmap->deletePending = true;
            return TRUE;
        }
        objects.Remove(reinterpret_cast<uintptr_t>(ho));
        return TRUE;
    }
    if (objects.Find<PaletteObject>(ho) != nullptr) {
        objects.Remove(reinterpret_cast<uintptr_t>(ho));
        return TRUE;
    }
    return FALSE;
}

int WINAPI SetStretchBltMode(HDC hdc, int mode) {
    ObjectTable &objects = Objects();
    std::lock_guard lock(objects.mutex);
    DcObject *dc = objects.Find<DcObject>(hdc);
    if (dc == nullptr || mode < BLACKONWHITE || mode > HALFTONE) return 0;
    const int previous = dc->stretchMode;
    dc->stretchMode = mode;
    return previous;
}

int WINAPI GetStretchBltMode(HDC hdc) {
    ObjectTable &objects = Objects();
    std::lock_guard lock(objects.mutex);
    DcObject *dc = objects.Find<DcObject>(hdc);
    return dc == nullptr ? 0 : dc->stretchMode;
}

} // extern "C"
