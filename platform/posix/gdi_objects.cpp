#include "gdi_objects.hpp"

#include <cstring>

namespace vornfilm::gdi {

PixelStorage AllocatePixels(size_t bytes) {
    constexpr size_t kPage = kPixelAlignment;
    const size_t rounded = (bytes + kPage - 1) / kPage * kPage;
    const size_t size = rounded == 0 ? kPage : rounded;
    // The aligned operator new, not aligned_alloc: it is there on every system we build for.
    auto *p = static_cast<uint8_t *>(::operator new (size, std::align_val_t{kPage}, std::nothrow));
    if (p != nullptr) std::memset(p, 0, size);
    return PixelStorage(p);
}

uintptr_t ObjectTable::Add(Object object) {
    // Keys have bit 3 set and the low three bits clear: they are distinct
    // from the memory services' handles and from any malloc address.
    const uintptr_t key = (nextSerial_++ << 4) | 0x8;
    objects_.emplace(key, std::move(object));
    return key;
}

HGDIOBJ ObjectTable::StockBitmap() {
    if (stockBitmap_ == nullptr) {
        BitmapObject mono;
        mono.storage = AllocatePixels(4);
        mono.surface = MonochromeSurface(mono.storage.get());
        mono.stock = true;
        stockBitmap_ = ToHandle<HGDIOBJ>(Add(std::move(mono)));
    }
    return stockBitmap_;
}

void ObjectTable::Deselect(HGDIOBJ handle) {
    BitmapObject *bitmap = Find<BitmapObject>(handle);
    if (bitmap == nullptr || bitmap->stock) return;
    bitmap->selectedInto = nullptr;
    if (bitmap->deletePending) Remove(reinterpret_cast<uintptr_t>(handle));
}

ObjectTable &Objects() {
    static ObjectTable table;
    return table;
}

} // namespace vornfilm::gdi
