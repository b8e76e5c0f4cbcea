// One compressed frame into a bitmap's rows, in bounded memory. The fast pass
// expands the codes forward into scratch memory and places the rows from
// there; when the decoded sequence is longer than the frame, the prefix-link
// decoder writes it straight into the rows. Both give the same bytes.
#pragma once

#include "film/code_chain.hpp"
#include "film/code_expander.hpp"
#include "film/code_table.hpp"
#include "film/row_writer.hpp"

#include <cstdint>
#include <optional>
#include <span>

namespace vornfilm::detail {

// Scratch bytes that the fast pass wants for these rows.
[[nodiscard]] inline size_t ScratchBytes(const RowTarget &target) {
    return target.FrameBytes() + kExpandSlack;
}

struct DecodeOutcome {
    StreamFault fault = StreamFault::None;
    uint32_t codeCount = 0;
    bool walked = false; // pass 2 ran as the table walk
};

// The code stream of `frame` (the compressed frame from its length word on):
// the bytes after the length word, as many as the word says and the span holds.
[[nodiscard]] std::span<const uint8_t> CodeStreamOf(std::span<const uint8_t> frame);

// A frame in two steps, whatever its length; `frame` is frameLength bytes
// from its length word on (fewer when the span is shorter). DecodeByExpansion is the fast pass, with
// `starts` of StartEntries(frameLength) entries (at most 32514) and `scratch`
// of ScratchBytes(target) bytes; it gives nothing when the sequence does not fit the
// scratch (or there is none), and then DecodeByLinks does the work with
// `links` and `lengths` of LinkEntries(frameLength) entries each (at most
// 32768), writing straight into the rows.
[[nodiscard]] inline size_t StartEntries(int32_t frameLength) {
    const auto tableEntries = static_cast<uint64_t>(CodeTableBytes(frameLength) / 4);
    return tableEntries < kReferencedStarts + 1 ? static_cast<size_t>(tableEntries) : kReferencedStarts + 1;
}
[[nodiscard]] inline size_t LinkEntries(int32_t frameLength) {
    return ChainEntries(static_cast<uint64_t>(CodeTableBytes(frameLength) / 4));
}
[[nodiscard]] std::optional<DecodeOutcome> DecodeByExpansion(std::span<const uint8_t> frame,
                                                             const RowTarget &target,
                                                             std::span<uint32_t> starts,
                                                             std::span<uint8_t> scratch, int bitsPerPixel);
DecodeOutcome DecodeByLinks(std::span<const uint8_t> frame, const RowTarget &target,
                            std::span<uint32_t> links, std::span<uint32_t> lengths, int bitsPerPixel);

} // namespace vornfilm::detail
