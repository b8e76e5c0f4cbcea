// Logical palettes: a copy of the caller's entries behind a handle.
#include "gdi_objects.hpp"

using namespace vornfilm::gdi;

extern "C" {

HPALETTE WINAPI CreatePalette(const LOGPALETTE *plpal) {
    if (plpal == nullptr) return nullptr;
    PaletteObject palette;
    palette.entries.assign(plpal->palPalEntry, plpal->palPalEntry + plpal->palNumEntries);
    ObjectTable &objects = Objects();
    std::lock_guard lock(objects.mutex);
    return ToHandle<HPALETTE>(objects.Add(std::move(palette)));
}

UINT WINAPI GetPaletteEntries(HPALETTE hpal, UINT iStart, UINT cEntries, LPPALETTEENTRY pPalEntries) {
    ObjectTable &objects = Objects();
    std::lock_guard lock(objects.mutex);
    const PaletteObject *palette = objects.Find<PaletteObject>(hpal);
    if (palette == nullptr) return 0;
    const auto size = static_cast<UINT>(palette->entries.size());
    if (pPalEntries == nullptr) return size;
    if (iStart >= size) return 0;
    const UINT count = cEntries < size - iStart ? cEntries : size - iStart;
    for (UINT i = 0; i < count; ++i)
        pPalEntries[i] = palette->entries[iStart + i];
    return count;
}

} // extern "C"
