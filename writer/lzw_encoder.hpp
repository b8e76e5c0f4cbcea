// The LZW encoder for a frame's code stream.
//
// The stream the player reads: codes lowest bit first in little-endian 32-bit
// words, the first at bit 9; the k-th code is as wide as 255 + k needs (9 bits
// for codes 1-256, 10 for 257-768, ... without limit); 256 ends the frame;
// each code after the first defines code 256 + j, the string of the j-th code
// and the first byte of the next one.
//
// Strategy: greedy longest match over a hashed dictionary. Since every code
// the player reads defines an entry, the dictionary follows the code count;
// once the next entry would be 32768 or more (the player holds prefixes in 16
// bits) no more strings are added, and coding goes on with the dictionary as
// it stands, which always works, since every byte has a code of its own. The
// code width keeps growing with the count either way.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include <vornfilm/film_format.hpp>

namespace vornfilm::detail {

struct EncodeStats {
    uint64_t codeCount = 0; // the end code included
    unsigned lastWidth = format::kFirstCodeWidth;
};

// Appends the code stream of `decoded` (whole 32-bit words) to `out`.
EncodeStats AppendCodeStream(std::span<const uint8_t> decoded, std::vector<uint8_t> &out);

} // namespace vornfilm::detail
