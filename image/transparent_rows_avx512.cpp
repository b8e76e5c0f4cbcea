// AVX-512 rows, compiled for that one function: the processor is asked
// before it runs. A byte-masked store writes the source bytes that are not
// the key and leaves the others as they are, so the target is never read,
// and the masks cover the ends of a row exactly: no byte is done twice and
// none outside the row is read or written. The vectors are 256 bits wide,
// as 512-bit ones lower the clock of some processors and gain nothing here.
// On 32-bit x86 the compiler realigns the stack for what it spills.
#include "image/transparent_rows.hpp"

#if defined(VORNFILM_HAVE_AVX512BW)
#include <immintrin.h>

#define VORNFILM_AVX512BW_TARGET __attribute__((target("avx2,avx512f,avx512bw,avx512vl")))

namespace vornfilm::image {
namespace {

// The first `count` bytes of a 32-byte block, `count` below 32.
VORNFILM_AVX512BW_TARGET inline __mmask32 FirstBytes(size_t count) {
    return static_cast<__mmask32>((uint32_t{1} << count) - 1);
}

VORNFILM_AVX512BW_TARGET inline void CopyBlock(uint8_t *target, const uint8_t *from, __m256i keys) {
    const __m256i source = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(from));
    _mm256_mask_storeu_epi8(target, _mm256_cmpneq_epi8_mask(source, keys), source);
}

VORNFILM_AVX512BW_TARGET inline void CopyPart(uint8_t *target, const uint8_t *from, __mmask32 part,
                                              __m256i keys) {
    const __m256i source = _mm256_maskz_loadu_epi8(part, from);
    _mm256_mask_storeu_epi8(target, _mm256_mask_cmpneq_epi8_mask(part, source, keys), source);
}

VORNFILM_AVX512BW_TARGET void CopyRow(uint8_t *target, const uint8_t *from, size_t width, __m256i keys) {
    size_t i = 0;
    // Up to the target's next 32-byte boundary first: stores across cache lines cost dearly.
    const size_t misaligned = reinterpret_cast<uintptr_t>(target) & 31;
    if (misaligned != 0) {
        i = 32 - misaligned < width ? 32 - misaligned : width;
        CopyPart(target, from, FirstBytes(i), keys);
    }
    for (; i + 64 <= width; i += 64) {
        CopyBlock(target + i, from + i, keys);
        CopyBlock(target + i + 32, from + i + 32, keys);
    }
    if (i + 32 <= width) {
        CopyBlock(target + i, from + i, keys);
        i += 32;
    }
    if (i < width) CopyPart(target + i, from + i, FirstBytes(width - i), keys);
}

} // namespace

VORNFILM_AVX512BW_TARGET void CopyTransparentRowsAvx512Bw(uint8_t *target, const uint8_t *from, size_t width,
                                                          size_t rows, ptrdiff_t targetStep,
                                                          ptrdiff_t fromStep, uint8_t key) {
    const __m256i keys = _mm256_set1_epi8(static_cast<char>(key));
    for (size_t row = 0; row < rows; ++row) {
        CopyRow(target, from, width, keys);
        target += targetStep;
        from += fromStep;
    }
    // Clean upper halves for the SSE code after the call.
    _mm256_zeroupper();
}

} // namespace vornfilm::image
#endif
