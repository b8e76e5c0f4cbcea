// One compressed frame into a bitmap's rows: pass 1 builds the code table,
// pass 2 writes the rows, by copying earlier output forward when the decoded
// sequence fits the frame and scratch memory was given, else by the table
// walk. Both give the same bytes.
#pragma once

#include "film/code_table.hpp"
#include "film/row_writer.hpp"

#include <cstdint>
#include <span>

namespace vornfilm::detail {

struct DecodeScratch {
    std::span<uint32_t> positions; // as many entries as the table, or empty
    std::span<uint8_t> decoded;    // the frame's bytes plus kExpandSlack, or empty
};

// Scratch sizes for a frame of this table and these rows.
[[nodiscard]] inline size_t ScratchPositions(size_t tableEntries) {
    return tableEntries;
}
[[nodiscard]] inline size_t ScratchBytes(const RowTarget &target) {
    return target.FrameBytes() + kExpandSlack;
}

struct DecodeOutcome {
    StreamFault fault = StreamFault::None;
    uint32_t codeCount = 0;
    bool walked = false; // pass 2 ran as the table walk
};

// `frame` is the compressed frame from its length word to the end of the
// bytes that may be read (normally frameLength bytes). The stream is what
// follows the length word, up to frameLength bytes in all.
DecodeOutcome DecodeFrame(std::span<const uint8_t> frame, const RowTarget &target, std::span<uint32_t> table,
                          DecodeScratch scratch, int bitsPerPixel);

} // namespace vornfilm::detail
