#include "image/transparent_bytes.hpp"

#include <cstring>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define VORNFILM_HAVE_SSE2 1
#endif
// 32 bytes at a time where a 64-bit x86 processor has AVX2, chosen when first
// used (32-bit Windows stacks are not aligned enough for it).
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
#include <immintrin.h>
#define VORNFILM_HAVE_AVX2_DISPATCH 1
#endif

namespace vornfilm::image {
namespace {

constexpr uint64_t kLowBits = 0x0101010101010101u;
constexpr uint64_t kHighBits = 0x8080808080808080u;

// 0xFF in each byte of `source` that differs from the key, 0x00 elsewhere.
inline uint64_t OpaqueMask(uint64_t source, uint64_t keys) {
    const uint64_t diff = source ^ keys;
    const uint64_t nonZero = (((diff & ~kHighBits) + ~kHighBits) | diff) & kHighBits;
    return (nonZero >> 7) * 0xFFu;
}

// The bytes from `i` on, as the plain rule says, eight at a time and then singly.
void CopyTail(uint8_t *target, const uint8_t *from, size_t i, size_t width, uint8_t key);

#if defined(VORNFILM_HAVE_AVX2_DISPATCH)
__attribute__((target("avx2"))) void CopyRowAvx2(uint8_t *target, const uint8_t *from, size_t width,
                                                 uint8_t key) {
    const __m256i keys32 = _mm256_set1_epi8(static_cast<char>(key));
    size_t i = 0;
    // 64 bytes a step: one test finds the common all-opaque and all-key blocks.
    for (; i + 64 <= width; i += 64) {
        const __m256i source0 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(from + i));
        const __m256i source1 = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(from + i + 32));
        const __m256i transparent0 = _mm256_cmpeq_epi8(source0, keys32);
        const __m256i transparent1 = _mm256_cmpeq_epi8(source1, keys32);
        auto *out0 = reinterpret_cast<__m256i *>(target + i);
        auto *out1 = reinterpret_cast<__m256i *>(target + i + 32);
        const __m256i any = _mm256_or_si256(transparent0, transparent1);
        if (_mm256_testz_si256(any, any)) {
            _mm256_storeu_si256(out0, source0);
            _mm256_storeu_si256(out1, source1);
            continue;
        }
        const __m256i all = _mm256_and_si256(transparent0, transparent1);
        if (static_cast<uint32_t>(_mm256_movemask_epi8(all)) == 0xFFFFFFFFu) continue; // nothing to store
        _mm256_storeu_si256(out0, _mm256_blendv_epi8(source0, _mm256_loadu_si256(out0), transparent0));
        _mm256_storeu_si256(out1, _mm256_blendv_epi8(source1, _mm256_loadu_si256(out1), transparent1));
    }
    for (; i + 32 <= width; i += 32) {
        const __m256i source = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(from + i));
        const __m256i transparent = _mm256_cmpeq_epi8(source, keys32);
        const auto keyBits = static_cast<uint32_t>(_mm256_movemask_epi8(transparent));
        if (keyBits == 0xFFFFFFFFu) continue;
        auto *out = reinterpret_cast<__m256i *>(target + i);
        _mm256_storeu_si256(
            out, keyBits == 0 ? source : _mm256_blendv_epi8(source, _mm256_loadu_si256(out), transparent));
    }
    // Clean upper halves before the plain code runs: the compiler leaves them
    // dirty across the tail call, and SSE code after that runs far slower.
    _mm256_zeroupper();
    CopyTail(target, from, i, width, key);
}

bool HaveAvx2() {
    static const bool have = __builtin_cpu_supports("avx2");
    return have;
}
#endif

void CopyRow(uint8_t *target, const uint8_t *from, size_t width, uint8_t key) {
#if defined(VORNFILM_HAVE_AVX2_DISPATCH)
    if (width >= 64 && HaveAvx2()) { // narrower rows gain little, and keep the SSE2 steps tested here
        CopyRowAvx2(target, from, width, key);
        return;
    }
#endif
    size_t i = 0;
#if defined(VORNFILM_HAVE_SSE2)
    const __m128i keys16 = _mm_set1_epi8(static_cast<char>(key));
    // 32 bytes a step: one test finds the common all-opaque and all-key blocks.
    for (; i + 32 <= width; i += 32) {
        const __m128i source0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + i));
        const __m128i source1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + i + 16));
        const __m128i transparent0 = _mm_cmpeq_epi8(source0, keys16);
        const __m128i transparent1 = _mm_cmpeq_epi8(source1, keys16);
        __m128i *out0 = reinterpret_cast<__m128i *>(target + i);
        __m128i *out1 = reinterpret_cast<__m128i *>(target + i + 16);
        if (_mm_movemask_epi8(_mm_or_si128(transparent0, transparent1)) == 0) {
            _mm_storeu_si128(out0, source0);
            _mm_storeu_si128(out1, source1);
            continue;
        }
        if (_mm_movemask_epi8(_mm_and_si128(transparent0, transparent1)) == 0xFFFF)
            continue; // nothing to store
        _mm_storeu_si128(out0, _mm_or_si128(_mm_and_si128(transparent0, _mm_loadu_si128(out0)),
                                            _mm_andnot_si128(transparent0, source0)));
        _mm_storeu_si128(out1, _mm_or_si128(_mm_and_si128(transparent1, _mm_loadu_si128(out1)),
                                            _mm_andnot_si128(transparent1, source1)));
    }
    for (; i + 16 <= width; i += 16) {
        const __m128i source = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + i));
        const __m128i transparent = _mm_cmpeq_epi8(source, keys16);
        if (_mm_movemask_epi8(transparent) == 0xFFFF) continue;
        __m128i *out = reinterpret_cast<__m128i *>(target + i);
        _mm_storeu_si128(out, _mm_or_si128(_mm_and_si128(transparent, _mm_loadu_si128(out)),
                                           _mm_andnot_si128(transparent, source)));
    }
#endif
    CopyTail(target, from, i, width, key);
}

void CopyTail(uint8_t *target, const uint8_t *from, size_t i, size_t width, uint8_t key) {
    const uint64_t keys8 = kLowBits * key;
    for (; i + 8 <= width; i += 8) {
        uint64_t source;
        std::memcpy(&source, from + i, 8);
        const uint64_t opaque = OpaqueMask(source, keys8);
        if (opaque == 0) continue;
        uint64_t kept = 0;
        if (opaque != ~uint64_t{0}) std::memcpy(&kept, target + i, 8);
        const uint64_t merged = (kept & ~opaque) | (source & opaque);
        std::memcpy(target + i, &merged, 8);
    }
    for (; i < width; ++i)
        if (from[i] != key) target[i] = from[i];
}

} // namespace

void CopyTransparentBytes(uint8_t *target, const uint8_t *from, size_t width, size_t rows,
                          ptrdiff_t targetStep, ptrdiff_t fromStep, uint8_t key) {
    if (width == 0) return;
    for (size_t row = 0; row < rows; ++row) {
        CopyRow(target, from, width, key);
        target += targetStep;
        from += fromStep;
    }
}

} // namespace vornfilm::image
