// Exports VornDIB_SetTransparent, VornDIB_FastPlot.
// Plotting one bitmap onto another, leaving out one pixel value when the
// source has been made transparent. The transparent copy works on the pixel
// rows of both bitmaps directly and serves 8-bit bitmaps only; an opaque
// source is drawn through the destination's device context.
#include "image/bitmap_layout.hpp"
#include "image/transparent_bytes.hpp"

namespace {

LONG ClampToLong(int64_t v) {
    return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<LONG>(v);
}

int32_t PlotTransparent(const VornDIB &source, VornDIB &destination, int32_t x, int32_t y) {
    const BITMAPINFOHEADER *from = source.header;
    const BITMAPINFOHEADER *to = destination.header;
    // One byte is one pixel only at 8 bits: other depths would be copied in part or past their rows.
    if (from == nullptr || to == nullptr || source.pixels == nullptr || destination.pixels == nullptr)
        return 0;
    if (from->biBitCount != 8 || to->biBitCount != 8 || from->biWidth <= 0 || to->biWidth <= 0) return 0;
    const auto key = static_cast<uint8_t>(source.transparentIndex);

    RECT placed;
    SetRect(&placed, x, y, ClampToLong(int64_t{x} + from->biWidth), ClampToLong(int64_t{y} + from->biHeight));
    const int64_t destinationRows = to->biHeight < 0 ? -int64_t{to->biHeight} : int64_t{to->biHeight};
    RECT bounds;
    SetRect(&bounds, 0, 0, to->biWidth, ClampToLong(destinationRows));
    RECT clipped;
    if (!IntersectRect(&clipped, &placed, &bounds)) return 0;

    const auto width = static_cast<size_t>(int64_t{clipped.right} - clipped.left);
    const auto rows = static_cast<size_t>(int64_t{clipped.bottom} - clipped.top);
    const auto fromStride =
        static_cast<ptrdiff_t>(vornfilm::image::RowStride(8, static_cast<uint64_t>(from->biWidth)));
    const auto toStride =
        static_cast<ptrdiff_t>(vornfilm::image::RowStride(8, static_cast<uint64_t>(to->biWidth)));

    // Both start at the lowest row of the clipped block and move up the picture.
    const uint8_t *fromStart = source.pixels + (int64_t{from->biHeight} + y - clipped.bottom) * fromStride +
                               (int64_t{clipped.left} - x);
    uint8_t *toStart;
    ptrdiff_t toStep;
    if (to->biHeight > 0) {
        toStart = destination.pixels + (destinationRows - clipped.bottom) * toStride + clipped.left;
        toStep = toStride;
    } else {
        toStart = destination.pixels + (int64_t{clipped.bottom} - 1) * toStride + clipped.left;
        toStep = -toStride;
    }
    vornfilm::image::CopyTransparentBytes(toStart, fromStart, width, rows, toStep, fromStride, key);
    return static_cast<int32_t>(rows); // the rows drawn
}

} // namespace

extern "C" {

VORNFILM_API void VORNFILM_CALL VornDIB_SetTransparent(VornDIB *dib, uint32_t index) {
    dib->transparentFlag = 1;
    dib->transparentIndex = index;
}

VORNFILM_API int32_t VORNFILM_CALL VornDIB_FastPlot(VornDIB *source, VornDIB *destination, int32_t x,
                                                    int32_t y) {
    if (source->transparentFlag != 0) return PlotTransparent(*source, *destination, x, y);
    const HDC dc = VornDIB_GetDC(destination);
    VornDIB_Plot(source, dc, x, y);
    return VornDIB_ReleaseDC(destination);
}

} // extern "C"
