// How a bitmap record's sizes turn into its memory layout and its logical
// coordinate space.
#pragma once

#include <vornfilm/vornfilm.h>

#include <cstdint>

namespace vornfilm::image {

constexpr uint32_t kHeaderBytes = 40;

// Bytes of one pixel row: bits rounded up to whole 32-bit words.
constexpr uint64_t RowStride(uint64_t bitsPerPixel, uint64_t width) {
    return ((bitsPerPixel * width + 31) / 32) * 4;
}

// Entries behind the header: three masks above 8 bits, else one per pixel value.
constexpr uint32_t TableEntries(uint32_t bitsPerPixel) {
    return bitsPerPixel > 8 ? 3 : 1u << bitsPerPixel;
}

// The logical size of the whole bitmap. A display dimension of zero would
// make the resolutions a division by zero and the mapping degenerate; it
// stands for the pixel dimension instead, while the record keeps the zero.
struct DisplaySize {
    int32_t width;
    int32_t height;
};
inline DisplaySize EffectiveDisplaySize(const VornDIB &dib) {
    return DisplaySize{dib.displayWidth != 0 ? dib.displayWidth : dib.pixelWidth,
                       dib.displayHeight != 0 ? dib.displayHeight : dib.pixelHeight};
}
inline bool DisplayMatchesPixels(const VornDIB &dib) {
    const DisplaySize display = EffectiveDisplaySize(dib);
    return display.width == dib.pixelWidth && display.height == dib.pixelHeight;
}

// Ends a held device context at once, whatever its count: Discard runs it so
// that a bitmap is never deleted while selected.
void EndDeviceContext(VornDIB &dib);

} // namespace vornfilm::image
