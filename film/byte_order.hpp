// Little-endian loads from byte buffers that need not be aligned.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace vornfilm::detail {

inline uint32_t LoadLE32(const uint8_t *bytes) {
    uint32_t value;
    std::memcpy(&value, bytes, sizeof value);
    if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap32(value);
    return value;
}

inline uint64_t LoadLE64(const uint8_t *bytes) {
    uint64_t value;
    std::memcpy(&value, bytes, sizeof value);
    if constexpr (std::endian::native == std::endian::big) value = __builtin_bswap64(value);
    return value;
}

} // namespace vornfilm::detail
