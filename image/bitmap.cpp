// Exports VornDIB_Init, _Create, _Discard.
// The bitmap record: a DIB section (or, failing that, one fixed block) with
// its header and colour table or masks in a heap block the host can read.
#include "image/bitmap_layout.hpp"
#include "image/bitmap_workspace.hpp"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

using namespace vornfilm::image;

// Header, table, pixels and the workspace slot must fit a global block, whose
// sizes stop at 2 GiB.
constexpr uint64_t kLargestBitmap = uint64_t{1} << 31;
constexpr double kPelsPerMeter = 3782.4;

int32_t Resolution(int32_t pixels, int32_t display) {
    // Each step is rounded to a double in memory: on 32-bit x86 the compiler
    // would keep the quotient in extended precision, and 205 across shown at
    // 197 would truncate to 3936 instead of 3935.
    const volatile double quotient = static_cast<double>(pixels) / static_cast<double>(display);
    const volatile double product = quotient * kPelsPerMeter;
    const double value = product;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(value); // truncation toward zero
}

void WriteMasks(BITMAPINFOHEADER *header, uint32_t bitsPerPixel) {
    const uint32_t masks[3] = {bitsPerPixel == 16 ? 0x001Fu : 0x000000FFu,
                               bitsPerPixel == 16 ? 0x03E0u : 0x0000FF00u,
                               bitsPerPixel == 16 ? 0x7C00u : 0x00FF0000u};
    std::memcpy(reinterpret_cast<uint8_t *>(header) + kHeaderBytes, masks, sizeof(masks));
}

} // namespace

namespace vornfilm::image {

void EndDeviceContext(VornDIB &dib) {
    if (dib.dcRefCount > 0 && dib.dc != nullptr) {
        SetStretchBltMode(dib.dc, dib.previousStretchMode);
        if (dib.previousObject != nullptr) SelectObject(dib.dc, dib.previousObject);
        DeleteDC(dib.dc);
    }
    dib.dc = nullptr;
    dib.previousObject = nullptr;
    dib.dcRefCount = 0;
}

} // namespace vornfilm::image

extern "C" {

VORNFILM_API void VORNFILM_CALL VornDIB_Init(VornDIB *dib) {
    *dib = VornDIB{};
}

VORNFILM_API int32_t VORNFILM_CALL VornDIB_Discard(VornDIB *dib) {
    // A context still held would keep the section selected and undeletable.
    if (dib->dcRefCount > 0) EndDeviceContext(*dib);
    if (dib->header != nullptr) {
        FreeBitmapWorkspace(*dib);
        if (dib->fallbackBlock != nullptr)
            GlobalFree(dib->fallbackBlock);
        else
            std::free(dib->header);
    }
    if (dib->bitmapHandle != nullptr) DeleteObject(dib->bitmapHandle);
    dib->header = nullptr;
    dib->pixels = nullptr;
    dib->palette = nullptr;
    dib->bitmapHandle = nullptr;
    dib->fallbackBlock = nullptr;
    return 0;
}

VORNFILM_API void VORNFILM_CALL VornDIB_Create(VornDIB *dib, int32_t pixelWidth, int32_t pixelHeight,
                                               int32_t displayWidth, int32_t displayHeight,
                                               uint32_t bitsPerPixel, VornDIBPalette *palette) {
    if (pixelWidth == 0) pixelWidth = 1;
    if (pixelHeight == 0) pixelHeight = 1;
    VornDIB_Discard(dib);
    dib->displayWidth = displayWidth;
    dib->displayHeight = displayHeight;
    dib->pixelWidth = pixelWidth;
    dib->pixelHeight = pixelHeight;

    // Depths beyond 32 bits, no depth at all and negative widths have no
    // layout: the record stays empty.
    if (bitsPerPixel == 0 || bitsPerPixel > 32 || pixelWidth < 0) return;
    const uint32_t tableEntries = TableEntries(bitsPerPixel);
    const uint32_t headerBytes = kHeaderBytes + 4 * tableEntries;
    const uint64_t rows = pixelHeight < 0 ? -int64_t{pixelHeight} : int64_t{pixelHeight};
    const uint64_t imageBytes = RowStride(bitsPerPixel, static_cast<uint64_t>(pixelWidth)) * rows;
    if (imageBytes + headerBytes + kWorkspaceSlotBytes > kLargestBitmap) return;
    dib->palette = palette;

    BITMAPINFOHEADER header{};
    header.biSize = kHeaderBytes;
    header.biWidth = pixelWidth;
    header.biHeight = static_cast<LONG>(rows);
    header.biPlanes = 1;
    header.biBitCount = static_cast<WORD>(bitsPerPixel);
    header.biCompression = bitsPerPixel > 8 ? BI_BITFIELDS : BI_RGB;
    header.biSizeImage = static_cast<DWORD>(imageBytes);
    if (!DisplayMatchesPixels(*dib)) {
        const DisplaySize display = EffectiveDisplaySize(*dib);
        header.biXPelsPerMeter = Resolution(pixelWidth, display.width);
        header.biYPelsPerMeter = Resolution(pixelHeight, display.height);
    }

    // Cleared, so table entries that no palette word reaches are black (and
    // the workspace slot behind the table is empty).
    auto *heapHeader = static_cast<BITMAPINFOHEADER *>(std::calloc(1, headerBytes + kWorkspaceSlotBytes));
    if (heapHeader == nullptr) {
        dib->palette = nullptr;
        return;
    }
    *heapHeader = header;
    dib->header = heapHeader;
    if (bitsPerPixel > 8)
        WriteMasks(heapHeader, bitsPerPixel);
    else
        VornDIBPalette_CopyToBitmap(palette, dib);

    if (const HDC dc = CreateCompatibleDC(nullptr); dc != nullptr) {
        void *bits = nullptr;
        dib->bitmapHandle = CreateDIBSection(dc, reinterpret_cast<const BITMAPINFO *>(heapHeader),
                                             DIB_RGB_COLORS, &bits, nullptr, 0);
        dib->pixels = static_cast<uint8_t *>(bits);
        DeleteDC(dc);
    }
    if (dib->bitmapHandle != nullptr) return;

    dib->pixels = nullptr;
    dib->header = nullptr;
    const HGLOBAL block =
        GlobalAlloc(GMEM_FIXED, static_cast<SIZE_T>(imageBytes + headerBytes + kWorkspaceSlotBytes));
    auto *start = block != nullptr ? static_cast<uint8_t *>(GlobalLock(block)) : nullptr;
    if (start == nullptr) {
        if (block != nullptr) GlobalFree(block);
        std::free(heapHeader);
        dib->palette = nullptr;
        return;
    }
    std::memcpy(start, heapHeader, headerBytes);
    ClearWorkspaceSlot(start + headerBytes + imageBytes);
    std::free(heapHeader);
    dib->fallbackBlock = block;
    dib->header = reinterpret_cast<BITMAPINFOHEADER *>(start);
    dib->pixels = start + headerBytes;
}

} // extern "C"
