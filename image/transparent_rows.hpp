// One row of the transparent copy, one function for each path; each does
// what it can with its vectors and leaves the last bytes to the plain row.
#pragma once

#include <cstddef>
#include <cstdint>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#define VORNFILM_HAVE_SSE2 1
#endif
// AVX2 is compiled for one function only, and run only where the processor has it.
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__i386__) || defined(__x86_64__)) &&               \
    defined(VORNFILM_HAVE_SSE2)
#define VORNFILM_HAVE_AVX2 1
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
void CopyTransparentRowSse2(uint8_t *target, const uint8_t *from, size_t width, uint8_t key);
#endif
#if defined(VORNFILM_HAVE_AVX2)
void CopyTransparentRowAvx2(uint8_t *target, const uint8_t *from, size_t width, uint8_t key);
#endif

} // namespace vornfilm::image
