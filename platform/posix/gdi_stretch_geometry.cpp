/*
 * Works out, in 64-bit coordinates, which destination pixels a blit may touch and which source
 * pixels feed them. The caller first clips each side to its bitmap with BoundingRect and
 * IntersectRect64; IntersectVisibleParts then maps each visible part across to narrow the other,
 * and a scaled blit runs MapAxis once for columns and once for rows. The order matters:
 * IntersectVisibleParts divides by the extents, and a zero extent has by then dropped out as an
 * empty rectangle.
 */
#include "gdi_stretch_geometry.hpp"
#include "gdi_wide_math.hpp"

#include <algorithm>

namespace vornfilm::gdi {
namespace {

// Rounds up by rounding the negated quotient down: for 7/2, the floor of -3.5 is -4, which gives
// 4.
int64_t CeilMulDiv(int64_t a, int64_t b, int64_t c) {
    return -FloorMulDiv(-a, b, 0, c);
}
int64_t Magnitude(int64_t v) {
    return v < 0 ? -v : v;
}

void OffsetRect64(Rect64 &r, int64_t dx, int64_t dy) {
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
}

// Needed after mapping by a negative ratio, which swaps the edges. They are swapped as they stand,
// without the one-pixel shift of BoundingRect.
void OrderRect64(Rect64 &r) {
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
}

void Widen(Rect64 &r) {
    --r.left;
    --r.top;
    ++r.right;
    ++r.bottom;
}

} // namespace

// With x = 10 and width = -3 the edges 10 and 7 become 8 and 11, so pixels 8, 9 and 10 are
// covered, the start included. A zero extent stays empty.
Rect64 BoundingRect(int64_t x, int64_t y, int64_t width, int64_t height) {
    Rect64 r{x, y, x + width, y + height};
    if (r.left > r.right) {
        const int64_t left = r.left;
        r.left = r.right + 1;
        r.right = left + 1;
    }
    if (r.top > r.bottom) {
        const int64_t top = r.top;
        r.top = r.bottom + 1;
        r.bottom = top + 1;
    }
    return r;
}

// `out` may be one of the inputs, since the new rectangle is complete before it is assigned. It is
// overwritten even when the result is empty.
bool IntersectRect64(Rect64 &out, const Rect64 &a, const Rect64 &b) {
    out = Rect64{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                 std::min(a.bottom, b.bottom)};
    return !out.Empty();
}

bool IntersectVisibleParts(BlitCoords &dst, BlitCoords &src) {
    Rect64 rect;
    // Equal signed extents need only a shift, which is exact, so this path takes no slack.
    if (src.width == dst.width && src.height == dst.height) {
        Rect64 moved = src.visible;
        OffsetRect64(moved, dst.x - src.x, dst.y - src.y);
        if (!IntersectRect64(rect, moved, dst.visible)) return false;
        src.visible = dst.visible = rect;
        OffsetRect64(src.visible, src.x - dst.x, src.y - dst.y);
        return true;
    }
    // The source's visible part in destination coordinates.
    rect = src.visible;
    // A mirrored side's exclusive right edge is x + 1, hence the extra 1. With src.x = 9,
    // src.width = -10 and dst.width = 20, the visible 0..10 becomes -10..0, maps to 20..0 and is
    // ordered to 0..20.
    OffsetRect64(rect, -src.x - (src.width < 0 ? 1 : 0), -src.y - (src.height < 0 ? 1 : 0));
    rect.left = MulDiv(rect.left, dst.width, src.width);
    rect.top = MulDiv(rect.top, dst.height, src.height);
    rect.right = MulDiv(rect.right, dst.width, src.width);
    rect.bottom = MulDiv(rect.bottom, dst.height, src.height);
    OrderRect64(rect);

    // A mirrored source that does not fit its bitmap does not mirror the
    // destination's placement: the drawn part keeps to the unmirrored side.
    if (src.width < 0 && dst.width > 0 &&
        (src.x + src.width + 1 < src.visible.left || src.x > src.visible.right))
        dst.x += (dst.width - rect.right) - rect.left;
    else if (src.width > 0 && dst.width < 0 &&
             (src.x < src.visible.left || src.x + src.width > src.visible.right))
        dst.x -= rect.right - (dst.width - rect.left);
    if (src.height < 0 && dst.height > 0 &&
        (src.y + src.height + 1 < src.visible.top || src.y > src.visible.bottom))
        dst.y += (dst.height - rect.bottom) - rect.top;
    else if (src.height > 0 && dst.height < 0 &&
             (src.y < src.visible.top || src.y + src.height > src.visible.bottom))
        dst.y -= rect.bottom - (dst.height - rect.top);

    // Uses dst.x and dst.y as adjusted above; the caller sees the moved origin too, and MapAxis
    // must be given that one.
    OffsetRect64(rect, dst.x, dst.y);
    Widen(rect); // slack for the rounding of the mapping
    if (!IntersectRect64(dst.visible, rect, dst.visible)) return false;

    // And back: the destination's visible part in source coordinates.
    rect = dst.visible;
    OffsetRect64(rect, -dst.x - (dst.width < 0 ? 1 : 0), -dst.y - (dst.height < 0 ? 1 : 0));
    rect.left = src.x + MulDiv(rect.left, src.width, dst.width);
    rect.top = src.y + MulDiv(rect.top, src.height, dst.height);
    rect.right = src.x + MulDiv(rect.right, src.width, dst.width);
    rect.bottom = src.y + MulDiv(rect.bottom, src.height, dst.height);
    OrderRect64(rect);
    Widen(rect);
    // Intersecting with the old visible part takes back any slack that reaches outside the bitmap.
    return IntersectRect64(src.visible, rect, src.visible);
}

std::vector<AxisSpan> MapAxis(int64_t dStart, int64_t dLength, int64_t visibleLow, int64_t visibleHigh,
                              int64_t sStart, int64_t sLength, int64_t sVisibleLow, int64_t sVisibleHigh) {
    std::vector<AxisSpan> spans(static_cast<size_t>(std::max<int64_t>(visibleHigh - visibleLow, 0)));
    const int64_t dStep = dLength < 0 ? -1 : 1;
    const int64_t sStep = sLength < 0 ? -1 : 1;
    const int64_t dCount = Magnitude(dLength);
    const int64_t sCount = Magnitude(sLength);
    const int64_t major = std::max(dCount, sCount);
    const int64_t minor = std::min(dCount, sCount);
    // Without extent on one side nothing maps, and all spans stay invalid.
    if (minor == 0) return spans;
    // Steps k of the source that stay inside its visible part.
    const int64_t kVisibleLow = sStep > 0 ? sVisibleLow - sStart : sStart - (sVisibleHigh - 1);
    const int64_t kVisibleHigh = sStep > 0 ? sVisibleHigh - 1 - sStart : sStart - sVisibleLow;

    for (int64_t d = visibleLow; d < visibleHigh; ++d) {
        AxisSpan &span = spans[static_cast<size_t>(d - visibleLow)];
        const int64_t step = (d - dStart) * dStep;
        int64_t kFirst = 0;
        int64_t kLast = 0;
        if (sCount <= dCount) {
            // Stretching: one source pixel per destination pixel.
            if (step < 0 || step >= major) continue;
            // Two source pixels over three destination pixels give 0, 0, 1: the middle centre
            // falls exactly on the boundary and takes the lower pixel.
            kFirst = kLast = CeilMulDiv(minor, 2 * step + 1, 2 * major) - 1;
        } else {
            // Shrinking: the run of source pixels whose line steps land on this one.
            if (step < 0 || step >= minor) continue;
            // Five source pixels into two give the runs 0..2 and 3..4. Each run starts right after
            // the previous one ends, so no source pixel is skipped or used twice.
            kFirst = FloorMulDiv(2 * major, step, -minor, 2 * minor) + 1;
            kLast = FloorMulDiv(2 * major, step + 1, -minor, 2 * minor);
            kFirst = std::max<int64_t>(kFirst, 0);
            kLast = std::min<int64_t>(kLast, major - 1);
        }
        // A run partly outside the visible source is cut to its visible steps; one wholly outside
        // leaves the span invalid.
        kFirst = std::max(kFirst, kVisibleLow);
        kLast = std::min(kLast, kVisibleHigh);
        if (kFirst > kLast) continue;
        // For a mirrored source `first` is above `last`; CopyScaled takes its walking direction
        // from that.
        span.first = static_cast<int32_t>(sStart + kFirst * sStep);
        span.last = static_cast<int32_t>(sStart + kLast * sStep);
        span.valid = true;
    }
    return spans;
}

} // namespace vornfilm::gdi
