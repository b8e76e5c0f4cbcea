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
    // A count of zero asks for the size, whatever the buffer; otherwise the
    // count is cut to the entries from iStart on (wrapping past the end, as
    // the unsigned arithmetic of Windows does), and nothing is copied from
    // beyond the last entry.
    if (cEntries == 0) return size;
    UINT count = cEntries;
    if (uint64_t{iStart} + cEntries > size) count = size - iStart;
    if (pPalEntries != nullptr) {
        if (iStart >= size) return 0;
        for (UINT i = 0; i < count; ++i)
            pPalEntries[i] = palette->entries[iStart + i];
    }
    return count;
}

} // extern "C"
