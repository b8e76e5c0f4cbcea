// One compressed frame into a bitmap's rows. The fast pass expands the codes
// forward into scratch memory and places the rows from there; when there is
// no scratch, or the decoded sequence is longer than the frame, pass 1 builds
// the code table and pass 2 walks it. Both give the same bytes.
#pragma once

#include "film/code_expander.hpp"
#include "film/code_table.hpp"
#include "film/row_writer.hpp"

#include <cstdint>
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

// `frame` is the compressed frame from its length word on, frameLength bytes
// (fewer when the span is shorter); `table` has CodeTableBytes(frameLength) / 4
// entries; `scratch` is ScratchBytes(target) bytes, or empty.
DecodeOutcome DecodeFrame(std::span<const uint8_t> frame, const RowTarget &target, std::span<uint32_t> table,
                          std::span<uint8_t> scratch, int bitsPerPixel);

} // namespace vornfilm::detail
