// The inner copy of transparent plotting.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vornfilm::image {

// Copies `rows` rows of `width` byte pixels from `from` to `target`, leaving
// the target byte as it was wherever the source byte equals `key`. Each
// pointer moves by its step (bytes, either sign) from one row to the next.
void CopyTransparentBytes(uint8_t *target, const uint8_t *from, size_t width, size_t rows,
                          ptrdiff_t targetStep, ptrdiff_t fromStep, uint8_t key);

} // namespace vornfilm::image
