// What the frame decoders share about a frame's code stream: its codes, the
// size of the code table that bounds how many a frame may hold, and how a
// stream can fail.
#pragma once

#include <vornfilm/film_format.hpp>

#include <cstdint>
#include <span>

namespace vornfilm::detail {

using format::kEndCode;
using format::kFirstCodeBit;   // bits 0-8 of the stream are not read
using format::kFirstCodeWidth; // the width of codes 1 to 256
using format::kLargestCode;    // prefixes are held in 16 bits
constexpr uint32_t kNoPrefix = 256;

// Bytes of the table for a compressed frame of `frameLength` bytes (its length
// word included): room for every code that many bytes can hold at 9 bits, the
// 256 one-byte entries and the closing entry.
[[nodiscard]] constexpr int64_t CodeTableBytes(int32_t frameLength) {
    if (frameLength <= 0) return 4 * 257;
    return 4 * (257 + 512 * ((int64_t{frameLength} + 575) / 576));
}

enum class StreamFault : uint8_t {
    None,          // the end code was read
    NoEndCode,     // the stream ended before an end code
    UndefinedCode, // a code above the highest defined one
    CodeTooLarge,  // a code value of 32768 or more
    TableFull,     // more codes than the table has entries for
};

struct CodeTableResult {
    uint32_t codeCount = 0; // codes before the end code, or before the fault
    StreamFault fault = StreamFault::None;
};

} // namespace vornfilm::detail
