/*
 * Copies rows of byte pixels through the fastest routine that the build and the processor support,
 * skipping source bytes equal to a key. The overload without a path picks one and passes it to the
 * other, which joins gapless rows where it can and then calls the routine from RowsCopyFor. A path
 * that cannot run falls back to the plain routine, which handles each row with
 * CopyTransparentTail.
 */
#include "image/transparent_bytes.hpp"

#include "image/cpu_features.hpp"
#include "image/transparent_rows.hpp"

#include <cstdint>
#include <cstring>
#include <initializer_list>

namespace vornfilm::image {
namespace {

constexpr uint64_t kLowBits = 0x0101010101010101u;
constexpr uint64_t kHighBits = 0x8080808080808080u;

// 0xFF in each byte of `source` that differs from the key, 0x00 elsewhere.
inline uint64_t OpaqueMask(uint64_t source, uint64_t keys) {
    const uint64_t diff = source ^ keys;
    // Adding 0x7F to a byte's low seven bits carries into bit 7 if one of them is set, and OR with
    // diff covers bit 7 itself. The sum is at most 0xFE, so nothing spills into the next byte: a
    // difference of 0x01 gives 0x80, and 0x00 gives 0x7F, whose top bit is clear.
    const uint64_t nonZero = (((diff & ~kHighBits) + ~kHighBits) | diff) & kHighBits;
    // Each byte is now 0 or 1, so the multiplication fills it with 0x00 or 0xFF without a carry.
    return (nonZero >> 7) * 0xFFu;
}

using RowsCopy = void (*)(uint8_t *, const uint8_t *, size_t, size_t, ptrdiff_t, ptrdiff_t, uint8_t);

void CopyRowsPlain(uint8_t *target, const uint8_t *from, size_t width, size_t rows, ptrdiff_t targetStep,
                   ptrdiff_t fromStep, uint8_t key) {
    for (size_t row = 0; row < rows; ++row) {
        CopyTransparentTail(target, from, 0, width, key);
        target += targetStep;
        from += fromStep;
    }
}

RowsCopy RowsCopyFor(TransparentCopyPath path) {
    // Asked before the switch, so that a processor is not handed a routine whose instructions it
    // lacks.
    if (!Runs(path)) return CopyRowsPlain;
    switch (path) {
#if defined(VORNFILM_HAVE_AVX512BW)
    case TransparentCopyPath::Avx512Bw:
        return CopyTransparentRowsAvx512Bw;
#endif
#if defined(VORNFILM_HAVE_AVX2)
    case TransparentCopyPath::Avx2:
        return CopyTransparentRowsAvx2;
#endif
#if defined(VORNFILM_HAVE_SSE2)
    case TransparentCopyPath::Sse2:
        return CopyTransparentRowsSse2;
#endif
    default:
        return CopyRowsPlain;
    }
}

} // namespace

// Starts at byte i, leaving those before it to the caller. Eight-byte steps come first, then
// single bytes: with i = 0 and width 21, two steps cover bytes 0 to 15 and the last loop 16 to 20.
void CopyTransparentTail(uint8_t *target, const uint8_t *from, size_t i, size_t width, uint8_t key) {
    const uint64_t keys8 = kLowBits * key;
    for (; i + 8 <= width; i += 8) {
        uint64_t source;
        // memcpy permits any alignment of the pixel pointers.
        std::memcpy(&source, from + i, 8);
        const uint64_t opaque = OpaqueMask(source, keys8);
        // Eight key bytes leave the target neither read nor written.
        if (opaque == 0) continue;
        uint64_t kept = 0;
        // The old target bytes are needed only when some of the eight are transparent.
        if (opaque != ~uint64_t{0}) std::memcpy(&kept, target + i, 8);
        const uint64_t merged = (kept & ~opaque) | (source & opaque);
        std::memcpy(target + i, &merged, 8);
    }
    for (; i < width; ++i)
        if (from[i] != key) target[i] = from[i];
}

bool Runs(TransparentCopyPath path) {
    switch (path) {
    case TransparentCopyPath::Plain:
        return true;
    case TransparentCopyPath::Sse2:
#if defined(VORNFILM_HAVE_SSE2)
        return true;
#else
        return false;
#endif
    case TransparentCopyPath::Avx2:
#if defined(VORNFILM_HAVE_AVX2)
        return CpuRunsAvx2();
#else
        return false;
#endif
    case TransparentCopyPath::Avx512Bw:
#if defined(VORNFILM_HAVE_AVX512BW)
        return CpuRunsAvx512Bw();
#else
        return false;
#endif
    }
    // Reached only by a value outside the enumeration, which RowsCopyFor then treats as plain.
    return false;
}

TransparentCopyPath FastestTransparentCopyPath() {
    // The order is the preference, since the first path that runs is taken.
    for (const auto path :
         {TransparentCopyPath::Avx512Bw, TransparentCopyPath::Avx2, TransparentCopyPath::Sse2})
        if (Runs(path)) return path;
    return TransparentCopyPath::Plain;
}

void CopyTransparentBytes(TransparentCopyPath path, uint8_t *target, const uint8_t *from, size_t width,
                          size_t rows, ptrdiff_t targetStep, ptrdiff_t fromStep, uint8_t key) {
    if (width == 0 || rows == 0) return;
    // Rows that follow one another without a gap, in both bitmaps and the
    // same way, are one long row: a whole frame onto a bitmap of its size.
    const auto span = static_cast<ptrdiff_t>(width);
    // The division keeps the joined width from overflowing ptrdiff_t.
    if (rows > 1 && targetStep == fromStep && (fromStep == span || fromStep == -span) &&
        width <= PTRDIFF_MAX / rows) {
        // With a negative step the first row lies highest in memory, so the joined run starts at
        // the last one: three rows of 100 bytes at step -100 begin 200 bytes lower and run upwards
        // for 300.
        const ptrdiff_t lastRow = static_cast<ptrdiff_t>(rows - 1) * fromStep;
        uint8_t *targetStart = fromStep > 0 ? target : target + lastRow;
        const uint8_t *fromStart = fromStep > 0 ? from : from + lastRow;
        // Joining changes the order in which bytes are visited, which could alter the result where
        // source and target share memory; such rows stay separate.
        if (!RowsOverlap(targetStart, fromStart, width * rows)) {
            target = targetStart;
            from = fromStart;
            // The width must be multiplied before rows is reset to 1.
            width *= rows;
            rows = 1;
        }
    }
    RowsCopyFor(path)(target, from, width, rows, targetStep, fromStep, key);
}

void CopyTransparentBytes(uint8_t *target, const uint8_t *from, size_t width, size_t rows,
                          ptrdiff_t targetStep, ptrdiff_t fromStep, uint8_t key) {
    CopyTransparentBytes(FastestTransparentCopyPath(), target, from, width, rows, targetStep, fromStep, key);
}

} // namespace vornfilm::image
