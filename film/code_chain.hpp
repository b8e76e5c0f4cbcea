// The frame decoder's bounded path: a dictionary of prefix links that holds
// only the codes a stream can name (below 32768), however long the frame.
// Pass 1 reads every code and adds up the length of the decoded sequence;
// pass 2 reads them again and writes each string that reaches the frame
// from its last byte to its first, straight into the rows. It gives the bytes
// of a decoder that keeps every code in one table and walks it backwards,
// sequences longer or shorter than the frame included, and stops at the
// same faults.
#pragma once

#include "film/code_table.hpp"
#include "film/row_writer.hpp"

#include <cstddef>
#include <cstdint>
#include <span>

namespace vornfilm::detail {

// Dictionary entries a stream can refer to: codes 0 to 32767.
constexpr size_t kChainEntries = size_t{kLargestCode} + 1;

// Entries of the two tables for a frame whose code table has `tableEntries`
// entries: that many, up to kChainEntries.
[[nodiscard]] constexpr size_t ChainEntries(uint64_t tableEntries) {
    return tableEntries < kChainEntries ? static_cast<size_t>(tableEntries) : kChainEntries;
}

struct StreamMeasure {
    CodeTableResult codes;     // the codes before the end code or the fault, and the fault
    uint64_t decodedBytes = 0; // of the sequence those codes stand for
};

// Pass 1 alone: reads the codes, fills the two tables and adds up the
// sequence's length, writing nothing else. Tables as for DecodeByChains.
StreamMeasure MeasureCodeStream(std::span<const uint8_t> stream, uint64_t tableEntries,
                                std::span<uint32_t> links, std::span<uint32_t> lengths);

// `links` and `lengths` are scratch of ChainEntries(tableEntries) entries
// each; `tableEntries` limits the codes read as a code table of that size
// does. Writes nothing outside the rows of `target` and the two tables.
CodeTableResult DecodeByChains(std::span<const uint8_t> stream, uint64_t tableEntries,
                               std::span<uint32_t> links, std::span<uint32_t> lengths,
                               const RowTarget &target, ByteOrder order);

} // namespace vornfilm::detail
