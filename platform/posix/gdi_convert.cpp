/*
 * Settles once per pair of surfaces how pixels convert. Indexed sources are translated up front
 * into a table; other sources go colour by colour through FromColour, which remembers its matches
 * for 8-bit colour destinations.
 */
#include "gdi_convert.hpp"

namespace vornfilm::gdi {
namespace {

uint32_t ToTableOrMasks(const Surface &destination, uint32_t rgb) {
    // Only exact white gives 1 here; 0xFFFFFE already gives 0.
    if (destination.monochromeDevice) return (rgb & 0xFFFFFFu) == 0xFFFFFFu ? 1u : 0u;
    if (destination.bitCount <= 8) return NearestTableIndex(destination, rgb);
    return EncodeColour(destination, rgb);
}

} // namespace

PixelConverter::PixelConverter(const Surface &source, const Surface &destination)
    : source_(source), destination_(destination) {
    identity_ = SameFormat(source, destination);
    if (identity_) return;
    indexedSource_ = source.bitCount <= 8;
    if (indexedSource_) {
        // Indices from tableSize up keep the value 0.
        for (int i = 0; i < source.tableSize; ++i) {
            const RGBQUAD &q = source.table[static_cast<size_t>(i)];
            const uint32_t rgb = (uint32_t{q.rgbRed} << 16) | (uint32_t{q.rgbGreen} << 8) | q.rgbBlue;
            table_[static_cast<size_t>(i)] = ToTableOrMasks(destination, rgb);
        }
        return;
    }
    if (destination.bitCount == 8 && !destination.monochromeDevice) nearestCache_.assign(size_t{1} << 15, -1);
}

uint32_t PixelConverter::FromColour(uint32_t rgb) {
    if (nearestCache_.empty()) return ToTableOrMasks(destination_, rgb);
    // Each channel keeps its top 5 bits and is matched at the middle of its step.
    const uint32_t key = ((rgb >> 9) & 0x7C00u) | ((rgb >> 6) & 0x03E0u) | ((rgb >> 3) & 0x001Fu);
    int16_t &cached = nearestCache_[key];
    if (cached < 0) {
        // A channel of 0x13 becomes 0x10 + 4 = 0x14, as does anything from 0x10 to 0x17, so the
        // cached match does not depend on which colour came first.
        const uint32_t reduced = (rgb & 0xF8F8F8u) + 0x040404u;
        cached = static_cast<int16_t>(NearestTableIndex(destination_, reduced));
    }
    return static_cast<uint32_t>(cached);
}

} // namespace vornfilm::gdi
