// SSE2 has no byte blend: a mixed block costs four vector operations for
// each 16 bytes, and at mixed keys that blend is what costs. Blocks of 64
// bytes without a key are stored as they are and blocks of keys only are
// left alone, without reading the target; after a mixed block the next
// ones are blended without the tests, which would cost as much as they save
// where keys and pixels alternate, until a block is tested again.
#include "image/transparent_rows.hpp"

#if defined(VORNFILM_HAVE_SSE2)
#include <emmintrin.h>

namespace vornfilm::image {
namespace {

constexpr size_t kBlock = 64;
constexpr size_t kUntestedAfterMixed = 7; // blocks blended without tests after a mixed one

// The source byte where it is not the key, the target's where it is.
inline __m128i Merge(__m128i source, __m128i kept, __m128i transparent) {
    return _mm_xor_si128(source, _mm_and_si128(_mm_xor_si128(source, kept), transparent));
}

inline void MergeInto(__m128i *out, __m128i source, __m128i keys) {
    _mm_storeu_si128(out, Merge(source, _mm_loadu_si128(out), _mm_cmpeq_epi8(source, keys)));
}

inline void MergeBlock(uint8_t *target, const uint8_t *from, __m128i keys) {
    const auto *in = reinterpret_cast<const __m128i *>(from);
    auto *out = reinterpret_cast<__m128i *>(target);
    const __m128i source0 = _mm_loadu_si128(in), source1 = _mm_loadu_si128(in + 1);
    const __m128i source2 = _mm_loadu_si128(in + 2), source3 = _mm_loadu_si128(in + 3);
    MergeInto(out, source0, keys);
    MergeInto(out + 1, source1, keys);
    MergeInto(out + 2, source2, keys);
    MergeInto(out + 3, source3, keys);
}

// A block, tested first; whether it was mixed.
inline bool CopyTestedBlock(uint8_t *target, const uint8_t *from, __m128i keys) {
    const auto *in = reinterpret_cast<const __m128i *>(from);
    auto *out = reinterpret_cast<__m128i *>(target);
    const __m128i source0 = _mm_loadu_si128(in), source1 = _mm_loadu_si128(in + 1);
    const __m128i source2 = _mm_loadu_si128(in + 2), source3 = _mm_loadu_si128(in + 3);
    const __m128i transparent0 = _mm_cmpeq_epi8(source0, keys), transparent1 = _mm_cmpeq_epi8(source1, keys);
    const __m128i transparent2 = _mm_cmpeq_epi8(source2, keys), transparent3 = _mm_cmpeq_epi8(source3, keys);
    const __m128i any =
        _mm_or_si128(_mm_or_si128(transparent0, transparent1), _mm_or_si128(transparent2, transparent3));
    if (_mm_movemask_epi8(any) == 0) {
        _mm_storeu_si128(out, source0);
        _mm_storeu_si128(out + 1, source1);
        _mm_storeu_si128(out + 2, source2);
        _mm_storeu_si128(out + 3, source3);
        return false;
    }
    const __m128i all =
        _mm_and_si128(_mm_and_si128(transparent0, transparent1), _mm_and_si128(transparent2, transparent3));
    if (_mm_movemask_epi8(all) == 0xFFFF) return false; // nothing to store
    _mm_storeu_si128(out, Merge(source0, _mm_loadu_si128(out), transparent0));
    _mm_storeu_si128(out + 1, Merge(source1, _mm_loadu_si128(out + 1), transparent1));
    _mm_storeu_si128(out + 2, Merge(source2, _mm_loadu_si128(out + 2), transparent2));
    _mm_storeu_si128(out + 3, Merge(source3, _mm_loadu_si128(out + 3), transparent3));
    return true;
}

void CopyRow(uint8_t *target, const uint8_t *from, size_t width, uint8_t key, __m128i keys) {
    size_t i = 0;
    // One unaligned block, then blocks from the target's next 16-byte
    // boundary, as stores across cache lines cost dearly. The bytes done
    // twice come out the same, as long as the target does not overlap the source.
    const auto misaligned = static_cast<size_t>(reinterpret_cast<uintptr_t>(target) & 15);
    if (misaligned != 0 && width >= 32 && !RowsOverlap(target, from, width)) {
        MergeInto(reinterpret_cast<__m128i *>(target),
                  _mm_loadu_si128(reinterpret_cast<const __m128i *>(from)), keys);
        i = 16 - misaligned;
    }
    while (i + kBlock <= width) {
        const bool mixed = CopyTestedBlock(target + i, from + i, keys);
        i += kBlock;
        if (!mixed) continue;
        for (size_t n = 0; n < kUntestedAfterMixed && i + kBlock <= width; ++n, i += kBlock)
            MergeBlock(target + i, from + i, keys);
    }
    for (; i + 16 <= width; i += 16)
        MergeInto(reinterpret_cast<__m128i *>(target + i),
                  _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + i)), keys);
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
