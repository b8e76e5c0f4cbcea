// Refusals on demand: the platform's GlobalAlloc and LocalAlloc, the device
// contexts and DIB sections of its GDI, and the opening of and writes to its
// wave-output device fail for a chosen call, so a target can check that the
// library copes with each of them failing (nothing written through a block
// it did not get, nothing leaked, the documented empty or silent outcome; a
// refused DIB section sends a bitmap to its fallback block).
//
// Static builds wrap the calls at link time (--wrap); shared builds put
// definitions in the program ahead of the platform library's. Where neither
// is available nothing is refused and Supported() is false.
#pragma once

#include <cstdint>

namespace vornfilm::fuzz {

// Refuses the n-th of those calls from now on (n from 1), and with
// `andLater` every one after it too. n = 0 disarms.
void FailAllocation(uint32_t n, bool andLater);
void StopFailingAllocations();
bool AllocationFailureSupported();
// Calls refused since the last FailAllocation.
uint32_t AllocationsRefused();

// Arms from one control byte: 0 leaves allocations alone; otherwise the low
// 7 bits choose the call and the top bit refuses the later ones as well.
inline void FailAllocationFromByte(uint8_t control) {
    FailAllocation(control & 0x7Fu, (control & 0x80u) != 0);
}

} // namespace vornfilm::fuzz
