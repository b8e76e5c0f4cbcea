// DIB sections: bitmaps whose pixel rows the caller reaches directly. The
// section owns its zero-filled pixel memory and keeps its own copy of the
// colour table or masks of the BITMAPINFO it was made from.
#include "gdi_objects.hpp"

using namespace vornfilm::gdi;

extern "C" {

HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO *pbmi, UINT usage, VOID **ppvBits, HANDLE hSection,
                                DWORD offset) {
    (void)hdc; // only DIB_PAL_COLORS reads the DC, and that usage is not offered
    (void)offset;
    if (ppvBits != nullptr) *ppvBits = nullptr;
    if (usage != DIB_RGB_COLORS || hSection != nullptr) return nullptr;
    Surface surface;
    if (DescribeDib(pbmi, surface) != HeaderStatus::ok) return nullptr;
    const size_t bytes = surface.stride * static_cast<size_t>(surface.rows);
    BitmapObject bitmap;
    bitmap.storage = AllocatePixels(bytes);
    if (!bitmap.storage) return nullptr;
    surface.bits = bitmap.storage.get();
    bitmap.surface = surface;

    ObjectTable &objects = Objects();
    std::lock_guard lock(objects.mutex);
    uint8_t *bits = bitmap.storage.get();
    const HBITMAP handle = ToHandle<HBITMAP>(objects.Add(std::move(bitmap)));
    if (ppvBits != nullptr) *ppvBits = bits;
    return handle;
}

} // extern "C"
