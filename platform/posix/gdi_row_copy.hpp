// The inner loops of drawing a DIB: one source row turned into destination
// pixel values once, and those values laid into a destination row, each
// value as many times as the scale repeats it.
#pragma once

#include "gdi_convert.hpp"
#include "gdi_stretch_geometry.hpp"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vornfilm::gdi {

// Converts source pixels left..right-1 of `row` into destination values.
void ConvertRow(const Surface &source, PixelConverter &convert, const uint8_t *row, int64_t left,
                int64_t right, uint32_t *values);

// Destination columns taking `length` values in turn, from `first` on by
// `step` (1, or -1 mirrored), each value `times` columns wide. Values count
// from the left of the source's visible part; a negative `first` marks
// `times` columns that no visible source pixel feeds, which keep what they hold.
struct ColumnRun {
    int32_t first;
    int32_t step;
    int32_t length;
    int32_t times;
};

// The runs of `columns`, each column taking the value of the source pixel
// `last`, counted from `firstSource`.
std::vector<ColumnRun> ColumnRuns(const std::vector<AxisSpan> &columns, int64_t firstSource);

// One run of one column a value: `count` values from the first.
std::vector<ColumnRun> EveryColumnRun(size_t count);

// Destination columns from `left` on, as the runs say.
void WriteRuns(const Surface &target, uint8_t *row, int64_t left, const std::vector<ColumnRun> &runs,
               const uint32_t *values);

// The same straight from an 8-bit source row through an index table;
// `from` is the source's first visible pixel.
void WriteIndexedRuns(const Surface &target, uint8_t *row, int64_t left, const std::vector<ColumnRun> &runs,
                      const uint8_t *from, const uint32_t *table);

} // namespace vornfilm::gdi
