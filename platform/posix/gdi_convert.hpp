// Turns raw pixel values of a source DIB into raw pixel values of a
// destination surface, as GDI converts colours when it draws a DIB:
// identical formats copy values unchanged; indexed sources go through their
// colour table; colours are matched to a destination's colour table by
// least squared distance (from 16, 24 and 32 bits after reducing each
// channel to 5 bits, as Windows does) and packed into its masks otherwise.
#pragma once

#include "gdi_surface.hpp"

#include <array>
#include <cstdint>
#include <vector>

namespace vornfilm::gdi {

class PixelConverter {
  public:
    PixelConverter(const Surface &source, const Surface &destination);

    uint32_t operator()(uint32_t raw) {
        if (identity_) return raw;
        if (indexedSource_) return table_[raw & 0xFF];
        return FromColour(DecodeColour(source_, raw));
    }

    // The values of an indexed source's 256 indices, or null for other sources.
    const uint32_t *IndexTable() const { return indexedSource_ && !identity_ ? table_.data() : nullptr; }
    bool Identity() const { return identity_; }

  private:
    uint32_t FromColour(uint32_t rgb);

    const Surface &source_;
    const Surface &destination_;
    bool identity_ = false;
    bool indexedSource_ = false;
    std::array<uint32_t, 256> table_{};
    std::vector<int16_t> nearestCache_; // 8-bit destinations: by 15-bit reduced colour
};

} // namespace vornfilm::gdi
