// The fast pass of the frame decoder: reads the codes and writes the decoded
// sequence forward in one go, each dictionary string copied from the earlier
// output where it already stands, instead of walking prefix links.
//
// Code 256 + j is the string of the j-th code and the next byte, and the j-th
// and (j+1)-th codes' strings lie back to back in the output, so code 256 + j
// is the run of output from the start of the j-th string, one byte longer
// than it. Only the start of each code's string needs keeping.
//
// It reads the same codes and stops at the same faults as the prefix-link
// decoder (code_chain.hpp), so that the two agree on every stream, valid or
// not.
#pragma once

#include "film/code_table.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

namespace vornfilm::detail {

// Bytes of slack that the expansion needs behind the sequence.
constexpr size_t kExpandSlack = 16;

struct ExpandResult {
    uint32_t codeCount = 0;
    StreamFault fault = StreamFault::None;
    uint64_t decodedLength = 0;
    bool fits = true; // false: the sequence runs past the room given, and the result is void
};

// Entries of `starts` that any code can refer to: a code names the string of
// a code counted at most 32512th, whose end is the next one's start.
constexpr size_t kReferencedStarts = kLargestCode - 255 + 1;

// `tableEntries` is the code table's size for the frame (CodeTableBytes / 4),
// which limits the codes read as a table of that size would; 0 takes the
// size of `starts`. `starts` is scratch of tableEntries entries, or of
// kReferencedStarts + 1 when that is fewer, since only the first
// kReferencedStarts are looked up.
// `out` receives the sequence and must hold `room` + kExpandSlack bytes.
[[nodiscard]] ExpandResult ExpandCodeStream(std::span<const uint8_t> stream, std::span<uint32_t> starts,
                                            std::span<uint8_t> out, size_t room, uint64_t tableEntries = 0);

} // namespace vornfilm::detail
