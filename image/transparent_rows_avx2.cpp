// AVX2 rows, compiled for that one function: the processor is asked before
// it runs. On 32-bit x86 the compiler realigns the stack for the registers
// it spills, so the row runs under the 4-byte stacks of 32-bit Windows too.
#include "image/transparent_rows.hpp"

#if defined(VORNFILM_HAVE_AVX2)
#include <immintrin.h>

namespace vornfilm::image {
namespace {

__attribute__((target("avx2"))) inline void CopyBlock(uint8_t *target, const uint8_t *from, __m256i keys) {
    const __m256i source = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(from));
    const __m256i transparent = _mm256_cmpeq_epi8(source, keys);
    const auto bits = static_cast<uint32_t>(_mm256_movemask_epi8(transparent));
    if (bits == 0xFFFFFFFFu) return;
    auto *out = reinterpret_cast<__m256i *>(target);
    _mm256_storeu_si256(out, bits == 0 ? source
                                       : _mm256_blendv_epi8(source, _mm256_loadu_si256(out), transparent));
}

__attribute__((target("avx2"))) void CopyRow(uint8_t *target, const uint8_t *from, size_t width, uint8_t key,
                                             __m256i keys) {
    size_t i = 0;
    // Stores across cache lines cost dearly: one unaligned block, then blocks
    // from the target's next 32-byte boundary. The bytes done twice come out
    // the same, as long as the target does not overlap the source.
    const auto misaligned = static_cast<size_t>(reinterpret_cast<uintptr_t>(target) & 31);
    if (misaligned != 0 && width >= 64 && !RowsOverlap(target, from, width)) {
        CopyBlock(target, from, keys);
        i = 32 - misaligned;
    }
#if defined(__x86_64__)
    // 128 bytes a step; one test of all four masks together finds the
    // common all-opaque and all-key blocks at little cost to mixed ones.
    const __m256i allKeys = _mm256_set1_epi8(-1);
    for (; i + 128 <= width; i += 128) {
        const auto *in = reinterpret_cast<const __m256i *>(from + i);
        auto *out = reinterpret_cast<__m256i *>(target + i);
        const __m256i source0 = _mm256_loadu_si256(in), source1 = _mm256_loadu_si256(in + 1);
        const __m256i source2 = _mm256_loadu_si256(in + 2), source3 = _mm256_loadu_si256(in + 3);
        const __m256i transparent0 = _mm256_cmpeq_epi8(source0, keys);
        const __m256i transparent1 = _mm256_cmpeq_epi8(source1, keys);
        const __m256i transparent2 = _mm256_cmpeq_epi8(source2, keys);
        const __m256i transparent3 = _mm256_cmpeq_epi8(source3, keys);
        const __m256i any = _mm256_or_si256(_mm256_or_si256(transparent0, transparent1),
                                            _mm256_or_si256(transparent2, transparent3));
        if (_mm256_testz_si256(any, any)) {
            _mm256_storeu_si256(out, source0);
            _mm256_storeu_si256(out + 1, source1);
            _mm256_storeu_si256(out + 2, source2);
            _mm256_storeu_si256(out + 3, source3);
            continue;
        }
        const __m256i all = _mm256_and_si256(_mm256_and_si256(transparent0, transparent1),
                                             _mm256_and_si256(transparent2, transparent3));
        if (_mm256_testc_si256(all, allKeys)) continue; // nothing to store
        _mm256_storeu_si256(out, _mm256_blendv_epi8(source0, _mm256_loadu_si256(out), transparent0));
        _mm256_storeu_si256(out + 1, _mm256_blendv_epi8(source1, _mm256_loadu_si256(out + 1), transparent1));
        _mm256_storeu_si256(out + 2, _mm256_blendv_epi8(source2, _mm256_loadu_si256(out + 2), transparent2));
        _mm256_storeu_si256(out + 3, _mm256_blendv_epi8(source3, _mm256_loadu_si256(out + 3), transparent3));
    }
#else
    // 64 bytes a step: 32-bit x86 has 8 vector registers, too few for 128.
    for (; i + 64 <= width; i += 64) {
        const auto *in = reinterpret_cast<const __m256i *>(from + i);
        auto *out = reinterpret_cast<__m256i *>(target + i);
        const __m256i source0 = _mm256_loadu_si256(in), source1 = _mm256_loadu_si256(in + 1);
        const __m256i transparent0 = _mm256_cmpeq_epi8(source0, keys);
        const __m256i transparent1 = _mm256_cmpeq_epi8(source1, keys);
        const __m256i any = _mm256_or_si256(transparent0, transparent1);
        if (_mm256_testz_si256(any, any)) {
            _mm256_storeu_si256(out, source0);
            _mm256_storeu_si256(out + 1, source1);
            continue;
        }
        const __m256i all = _mm256_and_si256(transparent0, transparent1);
        if (static_cast<uint32_t>(_mm256_movemask_epi8(all)) == 0xFFFFFFFFu) continue; // nothing to store
        _mm256_storeu_si256(out, _mm256_blendv_epi8(source0, _mm256_loadu_si256(out), transparent0));
        _mm256_storeu_si256(out + 1, _mm256_blendv_epi8(source1, _mm256_loadu_si256(out + 1), transparent1));
    }
#endif
    for (; i + 32 <= width; i += 32)
        CopyBlock(target + i, from + i, keys);
    if (i + 16 <= width) {
        const __m128i keys16 = _mm256_castsi256_si128(keys);
        const __m128i source = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + i));
        auto *out = reinterpret_cast<__m128i *>(target + i);
        _mm_storeu_si128(out, _mm_blendv_epi8(source, _mm_loadu_si128(out), _mm_cmpeq_epi8(source, keys16)));
        i += 16;
    }
    // The last few bytes here, in this function's encoding: SSE code called
    // with the upper halves dirty runs far slower on some processors.
    for (; i < width; ++i)
        if (from[i] != key) target[i] = from[i];
}

} // namespace

__attribute__((target("avx2"))) void CopyTransparentRowsAvx2(uint8_t *target, const uint8_t *from,
                                                             size_t width, size_t rows, ptrdiff_t targetStep,
                                                             ptrdiff_t fromStep, uint8_t key) {
    const __m256i keys = _mm256_set1_epi8(static_cast<char>(key));
    for (size_t row = 0; row < rows; ++row) {
        CopyRow(target, from, width, key, keys);
        target += targetStep;
        from += fromStep;
    }
    // Clean upper halves for the SSE code after the call.
    _mm256_zeroupper();
}

} // namespace vornfilm::image
#endif
