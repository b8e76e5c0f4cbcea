#include "film/code_table.hpp"

#include "film/bit_reader.hpp"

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
    unsigned width = 9;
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

} // namespace vornfilm::detail
