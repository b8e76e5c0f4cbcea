// Little-endian output and chunk framing for the film writer.
#pragma once

#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>
#include <vector>

#include <vornfilm/writer.hpp>

namespace vornfilm::detail {

inline void PutLE32(std::vector<uint8_t> &out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

inline void PutLE16(std::vector<uint8_t> &out, uint16_t value) {
    out.push_back(static_cast<uint8_t>(value));
    out.push_back(static_cast<uint8_t>(value >> 8));
}

inline void SetLE32(std::vector<uint8_t> &out, size_t offset, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// A chunk: four tag characters, the length of header and data, the data,
// then zero fill to the next multiple of 4.
inline void AppendChunk(std::vector<uint8_t> &out, std::string_view tag, std::span<const uint8_t> data) {
    if (tag.size() != 4) throw WriterError("a chunk tag has four characters");
    if (data.size() > UINT32_MAX - 8 - 3) throw WriterError("chunk too large");
    for (char c : tag) out.push_back(static_cast<uint8_t>(c));
    PutLE32(out, static_cast<uint32_t>(data.size() + 8));
    // resize and copy rather than a range insert, which GCC 12 wrongly
    // reports as an overflow once inlined
    const size_t at = out.size();
    out.resize(at + data.size());
    if (!data.empty()) std::memcpy(out.data() + at, data.data(), data.size());
    while (out.size() % 4 != 0) out.push_back(0);
}

} // namespace vornfilm::detail
