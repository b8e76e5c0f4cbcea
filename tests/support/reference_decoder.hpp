// The reference frame decoder that the library's decoders are held to: pass 1
// builds the whole code table, which is both the dictionary and the list of
// the codes in stream order, and pass 2 walks it backwards from the frame's
// end. It needs a table as large as the frame's codes, so the library does not
// ship it; the decoder tests and the decoder fuzzer compare against it.
#pragma once

#include "film/code_expander.hpp"
#include "film/code_table.hpp"
#include "film/frame_decoder.hpp"
#include "film/row_writer.hpp"

#include <cstdint>
#include <span>

namespace vornfilm::detail {

// Table entries hold a prefix code in bits 16-31 and a byte in bits 0-15.
// Entries 0-255 are the one-byte strings (no prefix); entry 255 + k is written
// for the k-th code: (the previous code, the first byte of the k-th code's
// string); after the last code comes a closing entry (the last code, 0). So
// the prefix half of entry 256 + k is the k-th code.
//
// Reads the stream (the bytes after a frame's length word) and fills `table`,
// which needs at least 257 entries. On a fault the codes before it stand, as
// if an end code had followed them, and the closing entry is written after
// them. Writes nothing outside `table`, reads nothing outside `stream`.
[[nodiscard]] CodeTableResult BuildCodeTable(std::span<const uint8_t> stream, std::span<uint32_t> table);

// Walks the code table backwards from its closing entry, following prefix
// links, and stores each byte from the frame's end toward its start.
// `codeCount` codes as BuildCodeTable counted them.
void WriteRowsByWalk(std::span<const uint32_t> table, uint32_t codeCount, const RowTarget &target,
                     ByteOrder order);

// One compressed frame into the rows. With `scratch` of ScratchBytes(target)
// bytes the codes are expanded forward into it and the rows placed from there
// (`table` then serves as the starts of the strings); without it, or when the
// decoded sequence is longer than the frame, BuildCodeTable and
// WriteRowsByWalk do the work. Both give the same bytes. `frame` is the
// compressed frame from its length word on, frameLength bytes (fewer when the
// span is shorter); `table` has CodeTableBytes(frameLength) / 4 entries.
DecodeOutcome DecodeFrame(std::span<const uint8_t> frame, const RowTarget &target, std::span<uint32_t> table,
                          std::span<uint8_t> scratch, int bitsPerPixel);

} // namespace vornfilm::detail
