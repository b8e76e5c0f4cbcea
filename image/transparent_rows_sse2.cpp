// SSE2 has no byte blend, and at mixed keys the and/xor blend is what costs:
// every block goes through it, without tests, as a test per block costs
// more than the blend saves where keys and pixels alternate.
#include "image/transparent_rows.hpp"

#if defined(VORNFILM_HAVE_SSE2)
#include <emmintrin.h>

namespace vornfilm::image {
namespace {

// The source byte where it is not the key, the target's where it is.
inline __m128i Merge(__m128i source, __m128i kept, __m128i keys) {
    const __m128i transparent = _mm_cmpeq_epi8(source, keys);
    return _mm_xor_si128(source, _mm_and_si128(_mm_xor_si128(source, kept), transparent));
}

void CopyRow(uint8_t *target, const uint8_t *from, size_t width, uint8_t key, __m128i keys) {
    size_t i = 0;
    // One unaligned block, then blocks from the target's next 16-byte
    // boundary, as stores across cache lines cost dearly. The bytes done
    // twice come out the same, as long as the target does not overlap the source.
    const auto misaligned = static_cast<size_t>(reinterpret_cast<uintptr_t>(target) & 15);
    if (misaligned != 0 && width >= 32 && !RowsOverlap(target, from, width)) {
        auto *out = reinterpret_cast<__m128i *>(target);
        _mm_storeu_si128(
            out, Merge(_mm_loadu_si128(reinterpret_cast<const __m128i *>(from)), _mm_loadu_si128(out), keys));
        i = 16 - misaligned;
    }
    for (; i + 32 <= width; i += 32) {
        const auto *in = reinterpret_cast<const __m128i *>(from + i);
        auto *out = reinterpret_cast<__m128i *>(target + i);
        const __m128i source0 = _mm_loadu_si128(in), source1 = _mm_loadu_si128(in + 1);
        const __m128i kept0 = _mm_loadu_si128(out), kept1 = _mm_loadu_si128(out + 1);
        _mm_storeu_si128(out, Merge(source0, kept0, keys));
        _mm_storeu_si128(out + 1, Merge(source1, kept1, keys));
    }
    if (i + 16 <= width) {
        auto *out = reinterpret_cast<__m128i *>(target + i);
        _mm_storeu_si128(out, Merge(_mm_loadu_si128(reinterpret_cast<const __m128i *>(from + i)),
                                    _mm_loadu_si128(out), keys));
        i += 16;
    }
    CopyTransparentTail(target, from, i, width, key);
}

} // namespace

void CopyTransparentRowsSse2(uint8_t *target, const uint8_t *from, size_t width, size_t rows,
                             ptrdiff_t targetStep, ptrdiff_t fromStep, uint8_t key) {
    const __m128i keys = _mm_set1_epi8(static_cast<char>(key));
    for (size_t row = 0; row < rows; ++row) {
        CopyRow(target, from, width, key, keys);
        target += targetStep;
        from += fromStep;
    }
}

} // namespace vornfilm::image
#endif
