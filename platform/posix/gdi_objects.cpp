#include "gdi_objects.hpp"

namespace vornfilm::gdi {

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
        mono.storage = std::make_unique<uint8_t[]>(4);
        mono.surface = MonochromeSurface(mono.storage.get());
        mono.stock = true;
        stockBitmap_ = ToHandle<HGDIOBJ>(Add(std::move(mono)));
    }
    return stockBitmap_;
}

ObjectTable &Objects() {
    static ObjectTable table;
    return table;
}

} // namespace vornfilm::gdi
