// The inner copy of transparent plotting.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vornfilm::image {

// The ways of doing the copy, all with the same result: byte by byte and
// eight bytes at a time, 16-byte SSE2 vectors, 32-byte AVX2 vectors, and
// 32-byte AVX-512 vectors with byte-masked stores.
enum class TransparentCopyPath { Plain, Sse2, Avx2, Avx512Bw };

// Whether this build and this processor run `path`.
bool Runs(TransparentCopyPath path);

// The fastest path that runs here, chosen once.
TransparentCopyPath FastestTransparentCopyPath();

// Copies `rows` rows of `width` byte pixels from `from` to `target`, leaving
// the target byte as it was wherever the source byte equals `key`. Each
// pointer moves by its step (bytes, either sign) from one row to the next.
void CopyTransparentBytes(uint8_t *target, const uint8_t *from, size_t width, size_t rows,
                          ptrdiff_t targetStep, ptrdiff_t fromStep, uint8_t key);

// The same through a chosen path; one that does not run here copies plainly.
void CopyTransparentBytes(TransparentCopyPath path, uint8_t *target, const uint8_t *from, size_t width,
                          size_t rows, ptrdiff_t targetStep, ptrdiff_t fromStep, uint8_t key);

} // namespace vornfilm::image
