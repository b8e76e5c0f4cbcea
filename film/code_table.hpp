// Pass 1 of the frame decoder: reads every code of a frame's code stream and
// builds the code table, which is both the dictionary and the list of the
// codes in stream order.
//
// Table entries hold a prefix code in bits 16-31 and a byte in bits 0-15.
// Entries 0-255 are the one-byte strings (no prefix); entry 255 + k is written
// for the k-th code: (the previous code, the first byte of the k-th code's
// string); after the last code comes a closing entry (the last code, 0). So
// the prefix half of entry 256 + k is the k-th code.
#pragma once

#include <cstdint>
#include <span>

namespace vornfilm::detail {

constexpr uint32_t kEndCode = 256;
constexpr uint32_t kNoPrefix = 256;
constexpr uint32_t kLargestCode = 32767; // prefixes are held in 16 bits
constexpr uint32_t kFirstCodeBit = 9;    // bits 0-8 of the stream are not read
constexpr uint32_t kFirstTableCode = 257;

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

// Reads the stream (the bytes after a frame's length word) and fills `table`,
// which needs at least 257 entries. On a fault the codes before it stand, as
// if an end code had followed them, and the closing entry is written after
// them. Writes nothing outside `table`, reads nothing
// outside `stream`.
[[nodiscard]] CodeTableResult BuildCodeTable(std::span<const uint8_t> stream, std::span<uint32_t> table);

} // namespace vornfilm::detail
