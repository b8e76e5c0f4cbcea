// What the processor, and the system's saving of its registers, let the
// library run: asked once, the same answer for the life of the process.
#pragma once

namespace vornfilm::image {

// AVX2 instructions, and an operating system that keeps the 256-bit
// registers across thread switches (XCR0 bits 1 and 2).
bool CpuRunsAvx2();

// Byte and word instructions of AVX-512 (with their 256-bit forms) beside
// AVX2, and an operating system that keeps the mask registers and all 512
// bits of the vector registers (XCR0 bits 5 to 7).
bool CpuRunsAvx512Bw();

} // namespace vornfilm::image
