#include "tests/support/reference_decoder.hpp"

#include "film/bit_reader.hpp"

#include <vornfilm/film_format.hpp>

namespace vornfilm::detail {
namespace {

constexpr uint32_t Entry(uint32_t prefix, uint32_t byte) {
    return prefix << 16 | byte;
}

} // namespace

CodeTableResult BuildCodeTable(std::span<const uint8_t> stream, std::span<uint32_t> table) {
    CodeTableResult result;
    if (table.size() < 257) {
        result.fault = StreamFault::TableFull;
        return result;
    }
    uint32_t *entries = table.data();
    for (uint32_t c = 0; c < 256; ++c)
        entries[c] = Entry(kNoPrefix, c);

    CodeBitReader reader(stream.data(), stream.size(), kFirstCodeBit);
    const uint64_t tableEntries = table.size();
    uint32_t prev = kNoPrefix;
    unsigned width = kFirstCodeWidth;
    for (uint64_t k = 1;; ++k) {
        const uint64_t entryIndex = 255 + k;
        // Room for this code's entry and for the closing entry after it.
        if (entryIndex + 1 >= tableEntries) {
            result.fault = StreamFault::TableFull;
            break;
        }
        const uint32_t c = reader.Read(width);
        if (reader.overrun()) {
            result.fault = StreamFault::NoEndCode;
            break;
        }
        if (256 + k >= (uint64_t{1} << width)) ++width;
        if (c == kEndCode) break;
        if (c > entryIndex) {
            result.fault = StreamFault::UndefinedCode;
            break;
        }
        if (c > kLargestCode) {
            result.fault = StreamFault::CodeTooLarge;
            break;
        }
        // Entry c - 1 was written when c's prefix code was read and holds that
        // code's first byte, which is also the first byte of c's string.
        const uint32_t first = c < 256 ? c : (entries[c - 1] & 0xFFFF);
        entries[entryIndex] = Entry(prev, first);
        prev = c;
        result.codeCount = static_cast<uint32_t>(k);
    }
    entries[256 + uint64_t{result.codeCount}] = Entry(prev, 0);
    return result;
}

void WriteRowsByWalk(std::span<const uint32_t> table, uint32_t codeCount, const RowTarget &target,
                     ByteOrder order) {
    if (target.rowBytes == 0 || codeCount == 0) return;
    // The walk state: the entry W whose byte came out last, and the index L
    // of the code-list entry of the code being written.
    uint32_t entry = kNoPrefix << 16;
    size_t listIndex = 257 + size_t{codeCount}; // codeCount is below the table's size
    for (size_t row = target.rows; row-- > 0;) {
        for (size_t column = target.rowBytes; column-- > 0;) {
            uint32_t code = entry >> 16;
            if (code == kNoPrefix) {
                // The string is done: the code before it comes next, unless
                // the list is used up (a sequence shorter than the frame).
                if (--listIndex <= 256) return;
                code = table[listIndex] >> 16;
            }
            if (code >= table.size()) return;
            entry = table[code];
            *target.At(row, column) = ConvertByte(static_cast<uint8_t>(entry), order);
        }
    }
}

DecodeOutcome DecodeFrame(std::span<const uint8_t> frame, const RowTarget &target, std::span<uint32_t> table,
                          std::span<uint8_t> scratch, int bitsPerPixel) {
    DecodeOutcome outcome;
    if (frame.size() < format::kFrameLengthBytes) {
        outcome.fault = StreamFault::NoEndCode;
        return outcome;
    }
    const std::span<const uint8_t> stream = CodeStreamOf(frame);
    const ByteOrder order = ByteOrderForDepth(bitsPerPixel);

    const size_t frameBytes = target.FrameBytes();
    if (scratch.size() >= frameBytes && scratch.size() - frameBytes >= kExpandSlack) {
        const ExpandResult expanded = ExpandCodeStream(stream, table, scratch, frameBytes);
        if (expanded.fits) {
            PlaceDecodedRows(scratch.first(static_cast<size_t>(expanded.decodedLength)), target, order);
            outcome.fault = expanded.fault;
            outcome.codeCount = expanded.codeCount;
            return outcome;
        }
    }
    const CodeTableResult codes = BuildCodeTable(stream, table);
    WriteRowsByWalk(table, codes.codeCount, target, order);
    outcome.fault = codes.fault;
    outcome.codeCount = codes.codeCount;
    outcome.walked = true;
    return outcome;
}

} // namespace vornfilm::detail
