// The rows of the transparent copy, one function for each path, each taking
// the rows as CopyTransparentBytes does.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define VORNFILM_HAVE_SSE2 1
#endif
// AVX2 and AVX-512 are compiled for one function each, and run only where
// the processor has them.
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__i386__) || defined(__x86_64__)) &&               \
    defined(VORNFILM_HAVE_SSE2)
#define VORNFILM_HAVE_AVX2 1
#define VORNFILM_HAVE_AVX512BW 1
#endif

namespace vornfilm::image {

// Whether a target row and a source row share any byte.
inline bool RowsOverlap(const uint8_t *target, const uint8_t *from, size_t width) {
    const auto t = reinterpret_cast<uintptr_t>(target), f = reinterpret_cast<uintptr_t>(from);
    return t < f + width && f < t + width;
}

// Bytes from `i` on, eight at a time and then singly.
void CopyTransparentTail(uint8_t *target, const uint8_t *from, size_t i, size_t width, uint8_t key);

#if defined(VORNFILM_HAVE_SSE2)
void CopyTransparentRowsSse2(uint8_t *target, const uint8_t *from, size_t width, size_t rows,
                             ptrdiff_t targetStep, ptrdiff_t fromStep, uint8_t key);
#endif
#if defined(VORNFILM_HAVE_AVX2)
void CopyTransparentRowsAvx2(uint8_t *target, const uint8_t *from, size_t width, size_t rows,
                             ptrdiff_t targetStep, ptrdiff_t fromStep, uint8_t key);
#endif
#if defined(VORNFILM_HAVE_AVX512BW)
void CopyTransparentRowsAvx512Bw(uint8_t *target, const uint8_t *from, size_t width, size_t rows,
                                 ptrdiff_t targetStep, ptrdiff_t fromStep, uint8_t key);
#endif

} // namespace vornfilm::image
