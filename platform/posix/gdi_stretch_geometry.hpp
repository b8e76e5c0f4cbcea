// Where StretchDIBits draws: the destination and source rectangles, their
// visible parts, and which source pixels feed each destination pixel.
//
// Rectangles run as Windows runs them: a negative width or height mirrors
// and covers the pixels from x + width + 1 to x; clipping intersects each
// side with its bitmap and maps the visible parts across with a pixel of
// slack; scaling picks pixels as a Bresenham line drawn from the source
// start to the destination start would, a destination pixel taking the
// source pixel that holds its centre (the lower one on a tie).
#pragma once

#include <cstdint>
#include <vector>

namespace vornfilm::gdi {

struct Rect64 {
    int64_t left = 0, top = 0, right = 0, bottom = 0;
    bool Empty() const { return left >= right || top >= bottom; }
};

// One side of a blit: its origin and signed extents in pixels, and its visible part.
struct BlitCoords {
    int64_t x = 0, y = 0, width = 0, height = 0;
    Rect64 visible;
};

Rect64 BoundingRect(int64_t x, int64_t y, int64_t width, int64_t height);
bool IntersectRect64(Rect64 &out, const Rect64 &a, const Rect64 &b);

// Narrows both visible parts to what the other side can reach; false when nothing is left.
bool IntersectVisibleParts(BlitCoords &destination, BlitCoords &source);

// The source pixels that feed one destination coordinate along one axis,
// in drawing order; `valid` is false where no visible source pixel does.
struct AxisSpan {
    int32_t first = 0;
    int32_t last = 0;
    bool valid = false;
};

// Spans for destination coordinates visibleLow..visibleHigh-1 of one axis.
std::vector<AxisSpan> MapAxis(int64_t destinationStart, int64_t destinationLength, int64_t visibleLow,
                              int64_t visibleHigh, int64_t sourceStart, int64_t sourceLength,
                              int64_t sourceVisibleLow, int64_t sourceVisibleHigh);

} // namespace vornfilm::gdi
