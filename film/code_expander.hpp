// The fast pass of the frame decoder: reads the codes and writes the decoded
// sequence forward in one go, each dictionary string copied from the earlier
// output where it already stands, instead of walking prefix links.
//
// Code 256 + j is the string of the j-th code and the next byte, and the j-th
// and (j+1)-th codes' strings lie back to back in the output, so code 256 + j
// is the run of output from the start of the j-th string, one byte longer
// than it. Only the start of each code's string needs keeping.
//
// It reads the same codes and stops at the same faults as BuildCodeTable, so
// that the two passes agree on every stream, valid or not.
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

// `starts` needs as many entries as a code table for the frame (it is
// scratch: a table block serves); `out` receives the sequence and must hold
// `room` + kExpandSlack bytes.
[[nodiscard]] ExpandResult ExpandCodeStream(std::span<const uint8_t> stream, std::span<uint32_t> starts,
                                            std::span<uint8_t> out, size_t room);

} // namespace vornfilm::detail
