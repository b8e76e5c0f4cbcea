#include "gdi_row_copy.hpp"

#include <cstring>

namespace vornfilm::gdi {
namespace {

template <size_t Bytes> inline void StoreLittle(uint8_t *p, uint32_t v) {
    if constexpr (Bytes == 4) {
        std::memcpy(p, &v, 4); // DIBs are little-endian, as are the machines we build for
    } else {
        for (size_t b = 0; b < Bytes; ++b)
            p[b] = static_cast<uint8_t>(v >> (8 * b));
    }
}

// One run's values, each `times` over, for the scales films are shown at
// and then any other.
template <size_t Bytes, typename ValueAt>
inline uint8_t *WriteRun(uint8_t *p, const ColumnRun &run, ValueAt valueAt) {
    const auto length = static_cast<size_t>(run.length);
    switch (run.times) {
    case 1:
        for (size_t k = 0; k < length; ++k, p += Bytes)
            StoreLittle<Bytes>(p, valueAt(k));
        return p;
    case 2:
        for (size_t k = 0; k < length; ++k, p += 2 * Bytes) {
            const uint32_t v = valueAt(k);
            if constexpr (Bytes == 4) {
                const uint64_t pair = v | (uint64_t{v} << 32);
                std::memcpy(p, &pair, 8);
            } else {
                StoreLittle<Bytes>(p, v);
                StoreLittle<Bytes>(p + Bytes, v);
            }
        }
        return p;
    default:
        for (size_t k = 0; k < length; ++k) {
            const uint32_t v = valueAt(k);
            for (int32_t t = 0; t < run.times; ++t, p += Bytes)
                StoreLittle<Bytes>(p, v);
        }
        return p;
    }
}

template <size_t Bytes>
void WriteRunsOf(uint8_t *row, int64_t left, const std::vector<ColumnRun> &runs, const uint32_t *values) {
    uint8_t *p = row + static_cast<size_t>(left) * Bytes;
    for (const ColumnRun &run : runs) {
        if (run.first < 0) {
            p += static_cast<size_t>(run.times) * Bytes;
            continue;
        }
        const uint32_t *start = values + run.first;
        if (run.step > 0)
            p = WriteRun<Bytes>(p, run, [start](size_t k) { return start[k]; });
        else
            p = WriteRun<Bytes>(p, run, [start](size_t k) { return *(start - k); });
    }
}

} // namespace

void ConvertRow(const Surface &source, PixelConverter &convert, const uint8_t *row, int64_t left,
                int64_t right, uint32_t *values) {
    const auto count = static_cast<size_t>(right - left);
    const auto first = static_cast<size_t>(left);
    if (const uint32_t *table = convert.IndexTable(); table != nullptr && source.bitCount == 8) {
        const uint8_t *from = row + first;
        for (size_t i = 0; i < count; ++i)
            values[i] = table[from[i]];
        return;
    }
    if (source.bitCount == 8 && convert.Identity()) {
        const uint8_t *from = row + first;
        for (size_t i = 0; i < count; ++i)
            values[i] = from[i];
        return;
    }
    for (size_t i = 0; i < count; ++i)
        values[i] = convert(ReadRawPixel(source, row, static_cast<int32_t>(first + i)));
}

std::vector<ColumnRun> ColumnRuns(const std::vector<AxisSpan> &columns, int64_t firstSource) {
    std::vector<ColumnRun> runs;
    size_t c = 0;
    const size_t n = columns.size();
    while (c < n) {
        if (!columns[c].valid) {
            size_t end = c;
            while (end < n && !columns[end].valid)
                ++end;
            runs.push_back({-1, 1, 1, static_cast<int32_t>(end - c)});
            c = end;
            continue;
        }
        // The columns of this value, then as many following values as are
        // each that many columns wide and one apart in the same direction.
        const int32_t value = columns[c].last;
        size_t end = c;
        while (end < n && columns[end].valid && columns[end].last == value)
            ++end;
        const auto times = static_cast<int32_t>(end - c);
        ColumnRun run{static_cast<int32_t>(value - firstSource), 1, 1, times};
        for (size_t next = end;; ++run.length) {
            if (next + static_cast<size_t>(times) > n || !columns[next].valid) break;
            const int32_t step = columns[next].last - (value + (run.length - 1) * run.step);
            if ((step != 1 && step != -1) || (run.length > 1 && step != run.step)) break;
            bool whole = true;
            for (size_t k = next; k < next + static_cast<size_t>(times) && whole; ++k)
                whole = columns[k].valid && columns[k].last == columns[next].last;
            // The value must end where the run would: its next column takes another.
            const size_t after = next + static_cast<size_t>(times);
            if (!whole || (after < n && columns[after].valid && columns[after].last == columns[next].last))
                break;
            run.step = step;
            next = after;
        }
        runs.push_back(run);
        c += static_cast<size_t>(run.length) * static_cast<size_t>(times);
    }
    return runs;
}

std::vector<ColumnRun> EveryColumnRun(size_t count) {
    if (count == 0) return {};
    return {ColumnRun{0, 1, static_cast<int32_t>(count), 1}};
}

void WriteRuns(const Surface &target, uint8_t *row, int64_t left, const std::vector<ColumnRun> &runs,
               const uint32_t *values) {
    switch (target.bitCount) {
    case 32:
        return WriteRunsOf<4>(row, left, runs, values);
    case 24:
        return WriteRunsOf<3>(row, left, runs, values);
    case 16:
        return WriteRunsOf<2>(row, left, runs, values);
    case 8:
        return WriteRunsOf<1>(row, left, runs, values);
    default: {
        auto x = static_cast<int32_t>(left);
        for (const ColumnRun &run : runs) {
            if (run.first < 0) {
                x += run.times;
                continue;
            }
            for (int32_t k = 0; k < run.length; ++k)
                for (int32_t t = 0; t < run.times; ++t)
                    WriteRawPixel(target, row, x++, values[run.first + k * run.step]);
        }
    }
    }
}

void WriteIndexedRuns32(uint8_t *row, int64_t left, const std::vector<ColumnRun> &runs, const uint8_t *from,
                        const uint32_t *table) {
    uint8_t *p = row + static_cast<size_t>(left) * 4;
    for (const ColumnRun &run : runs) {
        if (run.first < 0) {
            p += static_cast<size_t>(run.times) * 4;
            continue;
        }
        const uint8_t *start = from + run.first;
        if (run.step > 0)
            p = WriteRun<4>(p, run, [start, table](size_t k) { return table[start[k]]; });
        else
            p = WriteRun<4>(p, run, [start, table](size_t k) { return table[*(start - k)]; });
    }
}

} // namespace vornfilm::gdi
