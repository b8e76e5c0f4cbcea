#include "alloc_fail.hpp"

#include <vornfilm/platform.h>

#if defined(VORNFILM_FUZZ_ALLOC_INTERPOSE)
#include <dlfcn.h>
#endif

namespace vornfilm::fuzz {
namespace {

struct FailureState {
    uint32_t countdown = 0; // calls until the refused one; 0: disarmed
    bool andLater = false;
    bool failing = false;
    uint32_t refused = 0;
};

FailureState state;

// Called for every platform allocation: true when this one is refused.
bool RefuseThisOne() {
    if (state.failing) {
        ++state.refused;
        return true;
    }
    if (state.countdown == 0) return false;
    if (--state.countdown != 0) return false;
    state.failing = state.andLater;
    ++state.refused;
    return true;
}

} // namespace

void FailAllocation(uint32_t n, bool andLater) {
    state = FailureState{n, andLater, false, 0};
}

void StopFailingAllocations() {
    state.countdown = 0;
    state.failing = false;
}

uint32_t AllocationsRefused() {
    return state.refused;
}

#if defined(VORNFILM_FUZZ_ALLOC_WRAP) || defined(VORNFILM_FUZZ_ALLOC_INTERPOSE)
bool AllocationFailureSupported() {
    return true;
}
#else
bool AllocationFailureSupported() {
    return false;
}
#endif

} // namespace vornfilm::fuzz

// The platform calls that can be refused, with what a refusal returns:
// memory blocks, device contexts, DIB sections (a bitmap then falls back to
// a global block), the wave-output device and its writes.
#define VORNFILM_FUZZ_REFUSABLE(X)                                                                           \
    X(HGLOBAL, GlobalAlloc, (UINT flags, SIZE_T bytes), (flags, bytes), nullptr)                             \
    X(HLOCAL, LocalAlloc, (UINT flags, SIZE_T bytes), (flags, bytes), nullptr)                               \
    X(HDC, CreateCompatibleDC, (HDC hdc), (hdc), nullptr)                                                    \
    X(HBITMAP, CreateDIBSection,                                                                             \
      (HDC hdc, const BITMAPINFO *info, UINT usage, VOID **bits, HANDLE section, DWORD offset),              \
      (hdc, info, usage, bits, section, offset), (bits != nullptr ? *bits = nullptr : nullptr, nullptr))     \
    X(MMRESULT, waveOutOpen,                                                                                 \
      (LPHWAVEOUT handle, UINT device, LPCWAVEFORMATEX format, DWORD_PTR callback, DWORD_PTR instance,       \
       DWORD open),                                                                                          \
      (handle, device, format, callback, instance, open), MMSYSERR_ALLOCATED)                                \
    VORNFILM_FUZZ_REFUSABLE_WRITE(X)

// A refused write after a queued loop once left the device playing a freed
// block; writes are refused like the rest.
#define VORNFILM_FUZZ_REFUSABLE_WRITE(X)                                                                     \
    X(MMRESULT, waveOutWrite, (HWAVEOUT device, LPWAVEHDR header, UINT size), (device, header, size),        \
      MMSYSERR_NOMEM)

#if defined(VORNFILM_FUZZ_ALLOC_WRAP)

#define VORNFILM_FUZZ_WRAP(Result, Name, Parameters, Arguments, Refusal)                                     \
    Result __real_##Name Parameters;                                                                         \
    Result __wrap_##Name Parameters {                                                                        \
        return vornfilm::fuzz::RefuseThisOne() ? (Refusal) : __real_##Name Arguments;                        \
    }
extern "C" {
VORNFILM_FUZZ_REFUSABLE(VORNFILM_FUZZ_WRAP)
}

#elif defined(VORNFILM_FUZZ_ALLOC_INTERPOSE)

#define VORNFILM_FUZZ_INTERPOSE(Result, Name, Parameters, Arguments, Refusal)                                \
    __attribute__((visibility("default"))) Result WINAPI Name Parameters {                                   \
        static const auto next = reinterpret_cast<Result(*) Parameters>(dlsym(RTLD_NEXT, #Name));            \
        return vornfilm::fuzz::RefuseThisOne() ? (Refusal) : next Arguments;                                 \
    }
extern "C" {
VORNFILM_FUZZ_REFUSABLE(VORNFILM_FUZZ_INTERPOSE)
}

#endif
