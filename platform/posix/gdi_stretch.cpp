// StretchDIBits: draws a rectangle of a caller's DIB into the bitmap
// selected in a DC, through the DC's mapping, scaled by picking pixels
// (COLORONCOLOR; BLACKONWHITE and WHITEONBLACK combine the pixels that a
// shrink drops with AND and OR), converted to the destination's format.
// SRCCOPY is the raster operation offered; colours come as RGB values or as
// indices into the DC's (default) palette. The result is the source's height in scan lines once the source
// rectangle reaches the source bitmap, whether or not anything landed,
// except that a scaled draw in which no pixel has a visible source fails.
#include "gdi_convert.hpp"
#include "gdi_objects.hpp"
#include "gdi_row_copy.hpp"
#include "gdi_stretch_geometry.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <optional>

using namespace vornfilm::gdi;

namespace {

constexpr int64_t kCoordinateLimit = int64_t{1} << 31;

int64_t Clamp32(int64_t v) {
    return v < -kCoordinateLimit ? -kCoordinateLimit : v > kCoordinateLimit - 1 ? kCoordinateLimit - 1 : v;
}

// The DC's logical-to-device mapping, kept in single precision as GDI keeps it.
struct Mapping {
    float scaleX, scaleY, offsetX, offsetY;
    explicit Mapping(const DcObject &dc) {
        const double sx = static_cast<double>(dc.viewportExt.cx) / dc.windowExt.cx;
        const double sy = static_cast<double>(dc.viewportExt.cy) / dc.windowExt.cy;
        scaleX = static_cast<float>(sx);
        scaleY = static_cast<float>(sy);
        offsetX = static_cast<float>(dc.viewportOrg.x - sx * dc.windowOrg.x);
        offsetY = static_cast<float>(dc.viewportOrg.y - sy * dc.windowOrg.y);
    }
    int64_t X(int64_t x) const { return Round(static_cast<double>(x) * scaleX + offsetX); }
    int64_t Y(int64_t y) const { return Round(static_cast<double>(y) * scaleY + offsetY); }
    static int64_t Round(double v) {
        const double r = std::floor(v + 0.5);
        return Clamp32(r < -4e18 ? INT64_MIN / 2 : r > 4e18 ? INT64_MAX / 2 : static_cast<int64_t>(r));
    }
};

// How a shrink merges the source pixels that land on one destination pixel.
enum class Combine { KeepOne, AndAll, OrAll };

Combine CombineFor(int stretchMode) {
    if (stretchMode == BLACKONWHITE) return Combine::AndAll;
    if (stretchMode == WHITEONBLACK) return Combine::OrAll;
    return Combine::KeepOne; // COLORONCOLOR, and HALFTONE drawn the same way
}

void CopyUnscaled(const Surface &source, const Surface &target, const BlitCoords &dst,
                  const BlitCoords &src) {
    PixelConverter convert(source, target);
    const Rect64 &area = dst.visible;
    const int64_t dx = src.x - dst.x;
    const int64_t dy = src.y - dst.y;
    const bool wholeBytes = SameFormat(source, target) && target.bitCount >= 8;
    const auto width = static_cast<size_t>(area.right - area.left);
    std::vector<uint32_t> values;
    std::vector<ColumnRun> runs;
    if (!wholeBytes) {
        values.resize(width);
        runs = EveryColumnRun(width);
    }
    for (int64_t y = area.top; y < area.bottom; ++y) {
        const uint8_t *from = source.Row(static_cast<int32_t>(y + dy));
        uint8_t *to = target.Row(static_cast<int32_t>(y));
        if (wholeBytes) {
            const size_t bytes = static_cast<size_t>(target.bitCount / 8);
            std::memmove(to + static_cast<size_t>(area.left) * bytes,
                         from + static_cast<size_t>(area.left + dx) * bytes, width * bytes);
            continue;
        }
        if (const uint32_t *table = convert.IndexTable(); table != nullptr && source.bitCount == 8) {
            WriteIndexedRuns(target, to, area.left, runs, from + area.left + dx, table);
            continue;
        }
        ConvertRow(source, convert, from, area.left + dx, area.right + dx, values.data());
        WriteRuns(target, to, area.left, runs, values.data());
    }
}

// False when no destination pixel has a visible source pixel along one of
// the axes: then nothing is drawn and the call fails.
bool CopyScaled(const Surface &source, const Surface &target, const BlitCoords &dst, const BlitCoords &src,
                Combine combine) {
    const Rect64 &area = dst.visible;
    const auto columns = MapAxis(dst.x, dst.width, area.left, area.right, src.x, src.width, src.visible.left,
                                 src.visible.right);
    const auto rows = MapAxis(dst.y, dst.height, area.top, area.bottom, src.y, src.height, src.visible.top,
                              src.visible.bottom);
    const auto drawn = [](const AxisSpan &span) { return span.valid; };
    if (std::none_of(columns.begin(), columns.end(), drawn) || std::none_of(rows.begin(), rows.end(), drawn))
        return false;
    PixelConverter convert(source, target);
    const bool everyColumn = std::all_of(columns.begin(), columns.end(), drawn);
    const size_t pixelBytes = static_cast<size_t>(target.bitCount / 8);

    // Picking pixels, each run of columns takes one converted source pixel;
    // combining them, each column its own value.
    std::vector<ColumnRun> runs;
    if (combine == Combine::KeepOne) {
        runs = ColumnRuns(columns, src.visible.left);
    } else {
        runs.reserve(columns.size());
        for (size_t c = 0; c < columns.size(); ++c)
            runs.push_back({columns[c].valid ? static_cast<int32_t>(c) : -1, 1, 1, 1});
    }
    // 8-bit pixels through their table straight into the destination's rows.
    const uint32_t *indexTable = convert.IndexTable();
    const bool straight = combine == Combine::KeepOne && source.bitCount == 8 && indexTable != nullptr;
    std::vector<uint32_t> line(columns.size());
    // One source row converted, for the columns the source's visible part holds.
    std::vector<uint32_t> converted(static_cast<size_t>(src.visible.right - src.visible.left));
    int64_t previousY = -1;
    const AxisSpan *previous = nullptr;
    for (size_t r = 0; r < rows.size(); ++r) {
        const AxisSpan &row = rows[r];
        if (!row.valid) continue;
        const int64_t y = area.top + static_cast<int64_t>(r);
        uint8_t *to = target.Row(static_cast<int32_t>(y));
        const bool sameRow =
            previous != nullptr && previous->first == row.first && previous->last == row.last;
        if (sameRow && everyColumn && pixelBytes != 0 && previousY == y - 1) {
            // A repeated source row gives the row just drawn again.
            const size_t offset = static_cast<size_t>(area.left) * pixelBytes;
            std::memcpy(to + offset, target.Row(static_cast<int32_t>(previousY)) + offset,
                        columns.size() * pixelBytes);
            previousY = y;
            continue;
        }
        if (!sameRow) {
            if (combine == Combine::KeepOne) {
                // Rows: the first of a run; columns: the last of a run.
                if (!straight)
                    ConvertRow(source, convert, source.Row(row.first), src.visible.left, src.visible.right,
                               converted.data());
            } else {
                const int32_t rowStep = row.last >= row.first ? 1 : -1;
                for (size_t c = 0; c < columns.size(); ++c) {
                    const AxisSpan &column = columns[c];
                    if (!column.valid) continue;
                    uint32_t value = combine == Combine::AndAll ? ~0u : 0u;
                    const int32_t columnStep = column.last >= column.first ? 1 : -1;
                    for (int32_t sy = row.first;; sy += rowStep) {
                        const uint8_t *from = source.Row(sy);
                        for (int32_t sx = column.first;; sx += columnStep) {
                            const uint32_t v = convert(ReadRawPixel(source, from, sx));
                            value = combine == Combine::AndAll ? value & v : value | v;
                            if (sx == column.last) break;
                        }
                        if (sy == row.last) break;
                    }
                    line[c] = value;
                }
            }
        }
        previous = &row;
        previousY = y;
        if (straight)
            WriteIndexedRuns(target, to, area.left, runs, source.Row(row.first) + src.visible.left,
                             indexTable);
        else
            WriteRuns(target, to, area.left, runs,
                      combine == Combine::KeepOne ? converted.data() : line.data());
    }
    return true;
}

bool Overlaps(const uint8_t *a, size_t aBytes, const uint8_t *b, size_t bBytes) {
    const auto a0 = reinterpret_cast<uintptr_t>(a);
    const auto b0 = reinterpret_cast<uintptr_t>(b);
    return a0 < b0 + bBytes && b0 < a0 + aBytes;
}

} // namespace

extern "C" {

int WINAPI StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc, int ySrc,
                         int SrcWidth, int SrcHeight, const VOID *lpBits, const BITMAPINFO *lpbmi,
                         UINT iUsage, DWORD rop) {
    if (lpBits == nullptr || rop != SRCCOPY) return 0;
    Surface source;
    if (DescribeDib(lpbmi, iUsage, source) != HeaderStatus::Ok) return 0;
    source.bits = static_cast<uint8_t *>(const_cast<VOID *>(lpBits));

    // What the DC says is read under the table's lock; the pixels are drawn
    // without it, so that threads drawing into bitmaps of their own do not
    // wait on each other (a DC and its bitmap are one thread's at a time).
    Surface target;
    std::optional<Mapping> dcMapping;
    int stretchMode = 0;
    {
        ObjectTable &objects = Objects();
        std::lock_guard lock(objects.mutex);
        const DcObject *dc = objects.Find<DcObject>(hdc);
        if (dc == nullptr) return 0;
        const BitmapObject *bitmap = objects.Find<BitmapObject>(dc->bitmap);
        if (bitmap == nullptr) return 0;
        target = bitmap->surface;
        dcMapping.emplace(*dc);
        stretchMode = dc->stretchMode;
    }

    // The destination's corners through the mapping.
    const Mapping &mapping = *dcMapping;
    BlitCoords dst;
    dst.x = mapping.X(xDest);
    dst.y = mapping.Y(yDest);
    dst.width = mapping.X(int64_t{xDest} + DestWidth) - dst.x;
    dst.height = mapping.Y(int64_t{yDest} + DestHeight) - dst.y;

    BlitCoords src{xSrc, ySrc, SrcWidth, SrcHeight, {}};
    const int64_t height = source.rows;
    const bool fromOrigin = src.x == 0 && src.y == 0 && src.width == dst.width && src.height == dst.height;
    // Bottom-up sources count ySrc from their bottom row; so do top-down
    // ones, except in an unscaled copy from the origin.
    if (!source.topDown || !fromOrigin) src.y = height - src.y - src.height;
    if (src.y >= height && src.y + src.height + 1 < height)
        src.y = height - 1;
    else if (src.y > 0 && src.y + src.height + 1 < 0)
        src.y = -src.height - 1;

    if (!IntersectRect64(src.visible, BoundingRect(src.x, src.y, src.width, src.height),
                         Rect64{0, 0, source.width, height}))
        return 0;
    const int lines = static_cast<int>(height);
    if (!IntersectRect64(dst.visible, BoundingRect(dst.x, dst.y, dst.width, dst.height),
                         Rect64{0, 0, target.width, target.rows}))
        return lines;
    if (!IntersectVisibleParts(dst, src)) return lines;

    // Drawing a section onto itself reads from a copy.
    Surface reading = source;
    std::vector<uint8_t> copy;
    const size_t sourceBytes = source.stride * static_cast<size_t>(source.rows);
    try {
        if (Overlaps(source.bits, sourceBytes, target.bits,
                     target.stride * static_cast<size_t>(target.rows))) {
            copy.assign(source.bits, source.bits + sourceBytes);
            reading.bits = copy.data();
        }
        if (src.width == dst.width && src.height == dst.height)
            CopyUnscaled(reading, target, dst, src);
        else if (!CopyScaled(reading, target, dst, src, CombineFor(stretchMode)))
            return 0;
    } catch (const std::bad_alloc &) {
        return 0;
    }
    return lines;
}

} // extern "C"
