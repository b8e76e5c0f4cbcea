#include "image/cpu_features.hpp"

#include <cstdint>

#if defined(_MSC_VER) && (defined(_M_IX86) || defined(_M_X64))
#include <immintrin.h>
#include <intrin.h>
#define VORNFILM_X86 1
#elif (defined(__GNUC__) || defined(__clang__)) && (defined(__i386__) || defined(__x86_64__))
#include <cpuid.h>
#define VORNFILM_X86 1
#endif

namespace vornfilm::image {
namespace {

#if defined(VORNFILM_X86)
struct CpuidWords {
    uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

CpuidWords Cpuid(uint32_t leaf, uint32_t subleaf) {
    CpuidWords w;
#if defined(_MSC_VER)
    int r[4];
    __cpuidex(r, static_cast<int>(leaf), static_cast<int>(subleaf));
    w = {static_cast<uint32_t>(r[0]), static_cast<uint32_t>(r[1]), static_cast<uint32_t>(r[2]),
         static_cast<uint32_t>(r[3])};
#else
    __cpuid_count(leaf, subleaf, w.eax, w.ebx, w.ecx, w.edx);
#endif
    return w;
}

// XCR0: which register states the operating system saves. Only to be read
// once CPUID reports OSXSAVE.
uint64_t ExtendedControlRegister0() {
#if defined(_MSC_VER)
    return _xgetbv(0);
#else
    uint32_t low, high;
    __asm__ volatile(".byte 0x0f, 0x01, 0xd0" : "=a"(low), "=d"(high) : "c"(0)); // xgetbv
    return (uint64_t{high} << 32) | low;
#endif
}

bool AskAvx2() {
    if (Cpuid(0, 0).eax < 7) return false;
    const CpuidWords features = Cpuid(1, 0);
    constexpr uint32_t kOsxsave = 1u << 27, kAvx = 1u << 28;
    if ((features.ecx & (kOsxsave | kAvx)) != (kOsxsave | kAvx)) return false;
    constexpr uint64_t kSseAndAvxState = 0x6;
    if ((ExtendedControlRegister0() & kSseAndAvxState) != kSseAndAvxState) return false;
    constexpr uint32_t kAvx2 = 1u << 5;
    return (Cpuid(7, 0).ebx & kAvx2) != 0;
}

// AVX-512 F, BW and VL on top of AVX2, with the mask registers and the
// upper halves of all the vector registers saved (XCR0 bits 5 to 7).
bool AskAvx512Bw() {
    if (!CpuRunsAvx2()) return false;
    constexpr uint32_t kF = 1u << 16, kBw = 1u << 30, kVl = 1u << 31;
    if ((Cpuid(7, 0).ebx & (kF | kBw | kVl)) != (kF | kBw | kVl)) return false;
    constexpr uint64_t kMaskAndUpperState = 0xE0;
    return (ExtendedControlRegister0() & kMaskAndUpperState) == kMaskAndUpperState;
}
#endif

} // namespace

bool CpuRunsAvx2() {
#if defined(VORNFILM_X86)
    static const bool runs = AskAvx2();
    return runs;
#else
    return false;
#endif
}

bool CpuRunsAvx512Bw() {
#if defined(VORNFILM_X86)
    static const bool runs = AskAvx512Bw();
    return runs;
#else
    return false;
#endif
}

} // namespace vornfilm::image
