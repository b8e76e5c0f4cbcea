#include "gdi_row_copy.hpp"

#include <cstring>

// Values gathered into SSE2 registers for 16-byte stores, on x86-64 only.
// 32-bit x86 keeps to general registers: there a memcpy of the C runtime
// may leave the upper halves of the AVX registers dirty (wine's does, and
// the doubled rows come between memcpys of rows), and every SSE instruction
// after it then waits on them; under wine the SSE2 loops took twice as long.
#if defined(__SSE2__) && defined(__x86_64__)
#define VORNFILM_GDI_VECTOR_STORES 1
#include <emmintrin.h>
#else
#define VORNFILM_GDI_VECTOR_STORES 0
#endif

namespace vornfilm::gdi {
namespace {

// DIBs are little-endian, as are the machines we build for.
template <size_t Bytes> inline void StoreLittle(uint8_t *p, uint32_t v) {
    if constexpr (Bytes == 4) {
        std::memcpy(p, &v, 4);
    } else if constexpr (Bytes == 3) {
        const auto low = static_cast<uint16_t>(v);
        std::memcpy(p, &low, 2);
        p[2] = static_cast<uint8_t>(v >> 16);
    } else if constexpr (Bytes == 2) {
        const auto low = static_cast<uint16_t>(v);
        std::memcpy(p, &low, 2);
    } else {
        *p = static_cast<uint8_t>(v);
    }
}

// A value twice over, in as few stores as the width allows.
template <size_t Bytes> inline void StoreTwice(uint8_t *p, uint32_t v) {
    if constexpr (Bytes == 4) {
        const uint64_t pair = v | (uint64_t{v} << 32);
        std::memcpy(p, &pair, 8);
    } else if constexpr (Bytes == 3) {
        const uint32_t first = (v & 0xFFFFFFu) | (v << 24);
        std::memcpy(p, &first, 4);
        const auto rest = static_cast<uint16_t>(v >> 8);
        std::memcpy(p + 4, &rest, 2);
    } else if constexpr (Bytes == 2) {
        const uint32_t pair = (v & 0xFFFFu) | (v << 16);
        std::memcpy(p, &pair, 4);
    } else {
        const auto pair = static_cast<uint16_t>((v & 0xFFu) * 0x101u);
        std::memcpy(p, &pair, 2);
    }
}

// One run's values, each `times` over, for the scales films are shown at
// and then any other. A call of its own for each run: inlined among its
// callers' variables, 32-bit x86 (eight registers) kept the loops' pointers
// on the stack.
template <size_t Bytes, typename ValueAt>
[[gnu::noinline]] uint8_t *WriteRun(uint8_t *p, const ColumnRun &run, ValueAt valueAt) {
    const auto length = static_cast<size_t>(run.length);
    switch (run.times) {
    case 1: {
        size_t k = 0;
#if VORNFILM_GDI_VECTOR_STORES
        // Four 32-bit values a store.
        if constexpr (Bytes == 4)
            for (; k + 4 <= length; k += 4, p += 16) {
                const __m128i four =
                    _mm_setr_epi32(static_cast<int>(valueAt(k)), static_cast<int>(valueAt(k + 1)),
                                   static_cast<int>(valueAt(k + 2)), static_cast<int>(valueAt(k + 3)));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(p), four);
            }
#endif
        for (; k < length; ++k, p += Bytes)
            StoreLittle<Bytes>(p, valueAt(k));
        return p;
    }
    case 2: {
        size_t k = 0;
#if VORNFILM_GDI_VECTOR_STORES
        // Two 32-bit values twice over a store, or four 16-bit ones.
        if constexpr (Bytes == 4)
            for (; k + 2 <= length; k += 2, p += 16) {
                const auto a = static_cast<int>(valueAt(k)), b = static_cast<int>(valueAt(k + 1));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(p), _mm_setr_epi32(a, a, b, b));
            }
        if constexpr (Bytes == 2)
            for (; k + 4 <= length; k += 4, p += 16) {
                const __m128i four = _mm_and_si128(
                    _mm_setr_epi32(static_cast<int>(valueAt(k)), static_cast<int>(valueAt(k + 1)),
                                   static_cast<int>(valueAt(k + 2)), static_cast<int>(valueAt(k + 3))),
                    _mm_set1_epi32(0xFFFF));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(p),
                                 _mm_or_si128(four, _mm_slli_epi32(four, 16)));
            }
#endif
        for (; k < length; ++k, p += 2 * Bytes)
            StoreTwice<Bytes>(p, valueAt(k));
        return p;
    }
    default:
        for (size_t k = 0; k < length; ++k) {
            const uint32_t v = valueAt(k);
            for (int32_t t = 0; t < run.times; ++t, p += Bytes)
                StoreLittle<Bytes>(p, v);
        }
        return p;
    }
}

// The runs from `from`, each source element made a value by `valueOf`.
template <size_t Bytes, typename Element, typename ValueOf>
void WriteRunsOf(uint8_t *row, int64_t left, const std::vector<ColumnRun> &runs, const Element *from,
                 ValueOf valueOf) {
    uint8_t *p = row + static_cast<size_t>(left) * Bytes;
    for (const ColumnRun &run : runs) {
        if (run.first < 0) {
            p += static_cast<size_t>(run.times) * Bytes;
            continue;
        }
        const Element *start = from + run.first;
        if (run.step > 0)
            p = WriteRun<Bytes>(p, run, [start, valueOf](size_t k) { return valueOf(start[k]); });
        else
            p = WriteRun<Bytes>(p, run, [start, valueOf](size_t k) { return valueOf(*(start - k)); });
    }
}

// The same for any destination depth; 1- and 4-bit ones a pixel at a time.
template <typename Element, typename ValueOf>
void WriteRunsAnyDepth(const Surface &target, uint8_t *row, int64_t left, const std::vector<ColumnRun> &runs,
                       const Element *from, ValueOf valueOf) {
    switch (target.bitCount) {
    case 32:
        return WriteRunsOf<4>(row, left, runs, from, valueOf);
    case 24:
        return WriteRunsOf<3>(row, left, runs, from, valueOf);
    case 16:
        return WriteRunsOf<2>(row, left, runs, from, valueOf);
    case 8:
        return WriteRunsOf<1>(row, left, runs, from, valueOf);
    default: {
        auto x = static_cast<int32_t>(left);
        for (const ColumnRun &run : runs) {
            if (run.first < 0) {
                x += run.times;
                continue;
            }
            for (int32_t k = 0; k < run.length; ++k)
                for (int32_t t = 0; t < run.times; ++t)
                    WriteRawPixel(target, row, x++, valueOf(from[run.first + k * run.step]));
        }
    }
    }
}

// Indexed pixels of fewer than 8 bits through their table, the first of a
// byte in its high bits.
template <unsigned Bits>
void ConvertPacked(const uint8_t *row, size_t first, size_t count, const uint32_t *table, uint32_t *values) {
    constexpr size_t kPerByte = 8 / Bits;
    constexpr unsigned kMask = (1u << Bits) - 1;
    for (size_t i = 0; i < count; ++i) {
        const size_t x = first + i;
        const auto shift = static_cast<unsigned>((kPerByte - 1 - x % kPerByte) * Bits);
        values[i] = table[(row[x / kPerByte] >> shift) & kMask];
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
    if (const uint32_t *table = convert.IndexTable(); table != nullptr && source.bitCount == 4)
        return ConvertPacked<4>(row, first, count, table, values);
    if (const uint32_t *table = convert.IndexTable(); table != nullptr && source.bitCount == 1)
        return ConvertPacked<1>(row, first, count, table, values);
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
    WriteRunsAnyDepth(target, row, left, runs, values, [](uint32_t value) { return value; });
}

void WriteIndexedRuns(const Surface &target, uint8_t *row, int64_t left, const std::vector<ColumnRun> &runs,
                      const uint8_t *from, const uint32_t *table) {
    WriteRunsAnyDepth(target, row, left, runs, from, [table](uint8_t index) { return table[index]; });
}

} // namespace vornfilm::gdi
