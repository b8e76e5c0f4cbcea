// The table of GDI objects: device contexts, bitmaps and palettes.
//
// Handles are serial numbers, never addresses, and a serial is never reused,
// so a foreign, deleted or mistyped handle is found missing and refused.
// Every call takes the table's lock for its whole duration, drawing included.
#pragma once

#include <vornfilm/platform.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <unordered_map>
#include <variant>
#include <vector>

#include "gdi_surface.hpp"

namespace vornfilm::gdi {

// Pixel memory of a section: page-aligned and zero-filled, as Windows gives it.
constexpr size_t kPixelAlignment = 4096;
struct FreePixels {
    void operator()(uint8_t *p) const { ::operator delete (p, std::align_val_t{kPixelAlignment}); }
};
using PixelStorage = std::unique_ptr<uint8_t, FreePixels>;
PixelStorage AllocatePixels(size_t bytes);

struct BitmapObject {
    Surface surface;
    PixelStorage storage;
    HDC selectedInto = nullptr; // the one DC holding it; unused for the stock bitmap
    bool stock = false;
    bool deletePending = false; // deleted while selected: goes when it leaves its DC
};

struct DcObject {
    HGDIOBJ bitmap = nullptr;
    int stretchMode = BLACKONWHITE;
    int mapMode = MM_TEXT;
    SIZE windowExt{1, 1};
    SIZE viewportExt{1, 1};
    POINT windowOrg{0, 0};
    POINT viewportOrg{0, 0};
};

struct PaletteObject {
    std::vector<PALETTEENTRY> entries;
};

using Object = std::variant<DcObject, BitmapObject, PaletteObject>;

class ObjectTable {
  public:
    std::mutex mutex;

    // All members below require `mutex` to be held.
    uintptr_t Add(Object object);
    void Remove(uintptr_t key) { objects_.erase(key); }
    template <typename T> T *Find(const void *handle) {
        auto it = objects_.find(reinterpret_cast<uintptr_t>(handle));
        return it == objects_.end() ? nullptr : std::get_if<T>(&it->second);
    }
    // The 1x1 monochrome bitmap that every new memory DC starts with.
    HGDIOBJ StockBitmap();
    // Takes a bitmap out of the DC that holds it, deleting it if that was asked for meanwhile.
    void Deselect(HGDIOBJ bitmap);

  private:
    std::unordered_map<uintptr_t, Object> objects_;
    uintptr_t nextSerial_ = 0x100;
    HGDIOBJ stockBitmap_ = nullptr;
};

ObjectTable &Objects();

template <typename Handle> Handle ToHandle(uintptr_t key) {
    return reinterpret_cast<Handle>(key);
}

} // namespace vornfilm::gdi
