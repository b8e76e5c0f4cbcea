// DIB sections: bitmaps whose pixel rows the caller reaches directly. The
// section owns its zero-filled pixel memory and keeps its own copy of the
// colour table or masks of the BITMAPINFO it was made from.
#include "gdi_objects.hpp"

using namespace vornfilm::gdi;

extern "C" {

HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO *pbmi, UINT usage, VOID **ppvBits, HANDLE hSection,
                                DWORD offset) {
    (void)offset;
    if (ppvBits != nullptr) *ppvBits = nullptr;
    // File-mapping sections are not offered: the pixels always live in memory of the section's own.
    if (usage > DIB_PAL_COLORS || hSection != nullptr) return nullptr;
    Surface surface;
    if (DescribeDib(pbmi, usage, surface) != HeaderStatus::Ok) return nullptr;
    // A section takes several planes only while they add up to 16 bits or
    // fewer, and needs all three masks.
    const BITMAPINFOHEADER &header = pbmi->bmiHeader;
    if (header.biPlanes != 1 && header.biPlanes * header.biBitCount > 16) return nullptr;
    if (header.biCompression == BI_BITFIELDS &&
        (surface.red.mask == 0 || surface.green.mask == 0 || surface.blue.mask == 0))
        return nullptr;
    const size_t bytes = surface.stride * static_cast<size_t>(surface.rows);
    BitmapObject bitmap;
    bitmap.storage = AllocatePixels(bytes);
    if (!bitmap.storage) return nullptr;
    surface.bits = bitmap.storage.get();
    bitmap.surface = surface;

    ObjectTable &objects = Objects();
    std::lock_guard lock(objects.mutex);
    // Palette indices are read through the DC's palette, so they need a DC; masks take none.
    if (usage == DIB_PAL_COLORS &&
        (objects.Find<DcObject>(hdc) == nullptr || header.biCompression == BI_BITFIELDS))
        return nullptr;
    uint8_t *bits = bitmap.storage.get();
    const HBITMAP handle = ToHandle<HBITMAP>(objects.Add(std::move(bitmap)));
    if (ppvBits != nullptr) *ppvBits = bits;
    return handle;
}

} // extern "C"
