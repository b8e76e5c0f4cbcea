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

#if defined(VORNFILM_FUZZ_ALLOC_WRAP)

extern "C" {
HGLOBAL __real_GlobalAlloc(UINT flags, SIZE_T bytes);
HLOCAL __real_LocalAlloc(UINT flags, SIZE_T bytes);

HGLOBAL __wrap_GlobalAlloc(UINT flags, SIZE_T bytes) {
    return vornfilm::fuzz::RefuseThisOne() ? nullptr : __real_GlobalAlloc(flags, bytes);
}

HLOCAL __wrap_LocalAlloc(UINT flags, SIZE_T bytes) {
    return vornfilm::fuzz::RefuseThisOne() ? nullptr : __real_LocalAlloc(flags, bytes);
}
}

#elif defined(VORNFILM_FUZZ_ALLOC_INTERPOSE)

namespace {
template <typename Function> Function NextDefinition(const char *name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}
} // namespace

extern "C" {
__attribute__((visibility("default"))) HGLOBAL WINAPI GlobalAlloc(UINT flags, SIZE_T bytes) {
    static const auto next = NextDefinition<HGLOBAL (*)(UINT, SIZE_T)>("GlobalAlloc");
    return vornfilm::fuzz::RefuseThisOne() ? nullptr : next(flags, bytes);
}

__attribute__((visibility("default"))) HLOCAL WINAPI LocalAlloc(UINT flags, SIZE_T bytes) {
    static const auto next = NextDefinition<HLOCAL (*)(UINT, SIZE_T)>("LocalAlloc");
    return vornfilm::fuzz::RefuseThisOne() ? nullptr : next(flags, bytes);
}
}

#endif
