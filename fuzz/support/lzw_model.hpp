// The frame code stream decoded plainly, for comparison with the library:
// codes read one at a time from the little-endian bit stream, strings kept
// as prefix links. Decoding stops at the end code or at the first fault (a
// code that does not fit in the stream, an undefined code, a code of 32768
// or more); the codes before a fault stand. Of the decoded sequence only the
// last `wanted` bytes, the ones that land in the frame, are spelled out.
#pragma once

#include <vornfilm/film_format.hpp>

#include <cstdint>
#include <span>
#include <vector>

namespace vornfilm::fuzz {

struct StreamDecode {
    bool clean = false;        // ended by the end code
    uint64_t length = 0;       // of the whole decoded sequence
    std::vector<uint8_t> tail; // its last min(length, wanted) bytes
};

inline StreamDecode DecodeStreamModel(std::span<const uint8_t> stream, uint64_t wanted) {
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
    StreamDecode result;
    const uint64_t bits = uint64_t{stream.size()} * 8;
    uint64_t position = format::kFirstCodeBit;
    unsigned width = format::kFirstCodeWidth;
    for (uint64_t k = 1;; ++k) {
        if (position + width > bits) break; // no end code inside the frame
        uint32_t code = 0;
        for (unsigned b = 0; b < width; ++b) {
            const uint64_t bit = position + b;
            code |= static_cast<uint32_t>((stream[bit / 8] >> (bit % 8)) & 1u) << b;
        }
        position += width;
        if (256 + k >= (uint64_t{1} << width)) ++width;
        if (code == 256) {
            result.clean = true;
            break;
        }
        if (code >= 32768) break;
        if (k == 1 ? code > 255 : code > 255 + k) break;
        if (k >= 2) {
            // Defines code 255 + k: the previous code's string and this one's first byte.
            const Entry &previous = table[codes.back()];
            const uint8_t first = code == 255 + k ? previous.first : table[code].first;
            table.push_back({codes.back(), first, previous.first, previous.length + 1});
        }
        codes.push_back(code);
        result.length += table[code].length;
    }
    // The last bytes of the sequence, from the end backwards.
    uint64_t fill = result.length < wanted ? result.length : wanted;
    result.tail.resize(fill);
    for (size_t i = codes.size(); i-- > 0 && fill > 0;) {
        uint32_t code = codes[i];
        while (fill > 0) {
            result.tail[--fill] = table[code].last;
            if (table[code].prefix == 256) break;
            code = table[code].prefix;
        }
    }
    return result;
}

// A decoded byte as the bitmap stores it: bits reversed at 1 bit per pixel,
// halves swapped at 4.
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

// What a frame's bytes become: `before` (the rows as they were, bottom row
// first, `stride` apart) with the decoded tail placed at the end of the
// frame, each byte converted for the depth. Bytes beyond rowBytes in a row,
// and frame bytes the sequence does not reach, keep their values.
inline std::vector<uint8_t> ExpectedRows(std::vector<uint8_t> before, uint64_t stride, uint64_t rowBytes,
                                         uint64_t rows, const StreamDecode &decode, int bitsPerPixel) {
    const uint64_t frameBytes = rowBytes * rows;
    const uint64_t start = frameBytes - decode.tail.size(); // first frame byte the sequence reaches
    for (uint64_t i = 0; i < decode.tail.size(); ++i) {
        const uint64_t at = start + i, row = at / rowBytes, column = at % rowBytes;
        before[(rows - 1 - row) * stride + column] = ConvertByte(decode.tail[i], bitsPerPixel);
    }
    return before;
}

} // namespace vornfilm::fuzz
