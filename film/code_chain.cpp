#include "film/code_chain.hpp"

#include "film/bit_reader.hpp"

namespace vornfilm::detail {
namespace {

constexpr uint32_t Entry(uint32_t prefix, uint32_t byte) {
    return prefix << 16 | byte;
}

// Reads the codes, as many as a code table of `tableEntries` entries holds,
// and hands each to `take` as (code, k); the result counts the codes before
// the end code or the fault.
template <class Take>
CodeTableResult ReadCodes(std::span<const uint8_t> stream, uint64_t tableEntries, uint32_t limit, Take take) {
    CodeTableResult result;
    CodeBitReader reader(stream.data(), stream.size(), kFirstCodeBit);
    unsigned width = kFirstCodeWidth;
    for (uint64_t k = 1; k <= limit; ++k) {
        const uint64_t entryIndex = 255 + k;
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
        take(c, k);
        result.codeCount = static_cast<uint32_t>(k);
    }
    return result;
}

} // namespace

StreamMeasure MeasureCodeStream(std::span<const uint8_t> stream, uint64_t tableEntries,
                                std::span<uint32_t> links, std::span<uint32_t> lengths) {
    StreamMeasure measure;
    const size_t entries = ChainEntries(tableEntries);
    if (tableEntries < 257 || links.size() < entries || lengths.size() < entries) {
        measure.codes.fault = StreamFault::TableFull;
        return measure;
    }
    uint32_t *const link = links.data();
    uint32_t *const length = lengths.data();
    for (uint32_t c = 0; c < 256; ++c) {
        link[c] = Entry(kNoPrefix, c);
        length[c] = 1;
    }

    // The dictionary, each code's string length, the sequence length.
    uint32_t prev = kNoPrefix;
    uint64_t total = 0;
    measure.codes = ReadCodes(stream, tableEntries, UINT32_MAX, [&](uint32_t c, uint64_t k) {
        const uint64_t defined = 255 + k; // the entry this code completes
        if (defined < entries) {
            // Entry c - 1 was written when c's prefix code was read and holds
            // that code's first byte, which is also the first byte of c's string.
            const uint32_t first = c < 256 ? c : (link[c - 1] & 0xFFFF);
            link[defined] = Entry(prev, first);
            length[defined] = prev == kNoPrefix ? 1 : length[prev] + 1;
        }
        total += length[c];
        prev = c;
    });
    measure.decodedBytes = total;
    return measure;
}

CodeTableResult DecodeByChains(std::span<const uint8_t> stream, uint64_t tableEntries,
                               std::span<uint32_t> links, std::span<uint32_t> lengths,
                               const RowTarget &target, ByteOrder order) {
    const StreamMeasure measure = MeasureCodeStream(stream, tableEntries, links, lengths);
    const CodeTableResult &result = measure.codes;
    // Tables too small for the frame read no code, so nothing below reads them.
    const uint64_t total = measure.decodedBytes;
    const uint32_t *const link = links.data();
    const uint32_t *const length = lengths.data();
    if (target.rowBytes == 0 || target.rows == 0 || result.codeCount == 0) return result;

    // Pass 2: each string that reaches the frame, placed so that the sequence
    // ends with the frame's last byte.
    const int64_t frameBytes = static_cast<int64_t>(target.FrameBytes());
    int64_t at = frameBytes - static_cast<int64_t>(total); // frame byte of the next string's start
    const size_t rowBytes = target.rowBytes;
    (void)ReadCodes(stream, tableEntries, result.codeCount, [&](uint32_t c, uint64_t) {
        const int64_t end = at + length[c];
        if (end > 0) {
            uint32_t code = c;
            for (int64_t position = end - 1; position >= at && position >= 0; --position) {
                const uint32_t entry = link[code];
                const auto byte = static_cast<uint64_t>(position);
                *target.At(static_cast<size_t>(byte / rowBytes), static_cast<size_t>(byte % rowBytes)) =
                    ConvertByte(static_cast<uint8_t>(entry), order);
                code = entry >> 16;
            }
        }
        at = end;
    });
    return result;
}

} // namespace vornfilm::detail
