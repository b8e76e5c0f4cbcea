// Little-endian words from byte buffers whose bounds the caller has checked.
#pragma once

#include <cstdint>

namespace vornfilm::sound {

inline uint32_t ReadLE32(const uint8_t *p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

inline int32_t ReadLE32Signed(const uint8_t *p) {
    return static_cast<int32_t>(ReadLE32(p));
}

} // namespace vornfilm::sound
