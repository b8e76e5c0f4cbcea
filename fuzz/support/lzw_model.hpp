// The frame code stream decoded plainly, for comparison with the library:
// codes read one at a time from the little-endian bit stream, strings kept
// as prefix links, and only the tail of the decoded sequence that lands in
// the frame spelled out. Returns nothing for a stream that breaks the rules
// (no end code inside the frame, an undefined code, a code of 32768 or
// more, a sequence shorter than the frame).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vornfilm::fuzz {

inline std::optional<std::vector<uint8_t>> DecodeStreamModel(std::span<const uint8_t> stream,
                                                             uint64_t wanted) {
    struct Entry {
        uint32_t prefix; // 256: none
        uint8_t last;
        uint8_t first;
        uint64_t length;
    };
    std::vector<Entry> table(257);
    for (uint32_t c = 0; c < 256; ++c)
        table[c] = {256, static_cast<uint8_t>(c), static_cast<uint8_t>(c), 1};
    std::vector<uint32_t> codes;
    const uint64_t bits = uint64_t{stream.size()} * 8;
    uint64_t position = 9;
    unsigned width = 9;
    uint64_t total = 0;
    for (uint64_t k = 1;; ++k) {
        if (position + width > bits) return std::nullopt; // the end code is not inside the frame
        uint32_t code = 0;
        for (unsigned b = 0; b < width; ++b) {
            const uint64_t bit = position + b;
            code |= static_cast<uint32_t>((stream[bit / 8] >> (bit % 8)) & 1u) << b;
        }
        position += width;
        if (256 + k >= (uint64_t{1} << width)) ++width;
        if (code == 256) break;
        if (code >= 32768) return std::nullopt;
        if (k == 1 ? code > 255 : code > 255 + k) return std::nullopt;
        if (k >= 2) {
            // Defines code 255 + k: the previous code's string and this one's first byte.
            const Entry &previous = table[codes.back()];
            const uint8_t first = code == 255 + k ? previous.first : table[code].first;
            table.push_back({codes.back(), first, previous.first, previous.length + 1});
        }
        codes.push_back(code);
        total += table[code].length;
    }
    if (total < wanted) return std::nullopt;
    // The last `wanted` bytes of the sequence, from the end backwards.
    std::vector<uint8_t> tail(wanted);
    uint64_t fill = wanted;
    for (size_t i = codes.size(); i-- > 0 && fill > 0;) {
        uint32_t code = codes[i];
        while (fill > 0) {
            tail[--fill] = table[code].last;
            if (table[code].prefix == 256) break;
            code = table[code].prefix;
        }
    }
    return tail;
}

inline uint8_t ConvertByte(uint8_t byte, int bitsPerPixel) {
    if (bitsPerPixel == 4) return static_cast<uint8_t>((byte << 4) | (byte >> 4));
    if (bitsPerPixel == 1) {
        uint8_t reversed = 0;
        for (int b = 0; b < 8; ++b)
            if (byte & (1u << b)) reversed = static_cast<uint8_t>(reversed | (0x80u >> b));
        return reversed;
    }
    return byte;
}

} // namespace vornfilm::fuzz
