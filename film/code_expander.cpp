#include "film/code_expander.hpp"

#include "film/bit_reader.hpp"

#include <algorithm>
#include <cstring>

namespace vornfilm::detail {
namespace {

// Copies `length` bytes from `distance` bytes back as a byte-by-byte forward
// copy would, since the code being defined overlaps its own source. Writes up
// to kExpandSlack - 1 bytes past the string.
inline void CopyEarlier(uint8_t *to, size_t distance, size_t length) {
    const uint8_t *from = to - distance;
    if (distance >= 16) {
        // Each chunk is loaded before it is stored, and every byte that a chunk
        // loads lies before the string or was stored by an earlier chunk.
        for (size_t done = 0; done < length; done += 16)
            std::memcpy(to + done, from + done, 16);
    } else if (distance >= 8) {
        for (size_t done = 0; done < length; done += 8)
            std::memcpy(to + done, from + done, 8);
    } else {
        for (size_t i = 0; i < length; ++i)
            to[i] = from[i];
    }
}

// `kEveryStart`: `starts` has an entry for every code the table allows, and
// each is stored as it is; otherwise the starts that no code can name all go
// to the last entry, which no code names.
template <bool kEveryStart>
ExpandResult Expand(std::span<const uint8_t> stream, std::span<uint32_t> starts, std::span<uint8_t> out,
                    size_t room, uint64_t tableEntries) {
    ExpandResult result;
    const uint64_t lastStart = starts.size() - 1;
    // starts[k]: where the k-th code's string begins; starts[k + 1] is its end.
    uint32_t *const start = starts.data();
    uint8_t *const base = out.data();
    CodeBitReader reader(stream.data(), stream.size(), kFirstCodeBit);
    unsigned width = kFirstCodeWidth;
    uint64_t widerAt = 256; // the code count after which codes are one bit wider
    uint64_t at = 0;
    start[1] = 0;
    for (uint64_t k = 1;; ++k) {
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
        if (k == widerAt) {
            ++width;
            widerAt = 2 * widerAt + 256;
        }
        if (c == kEndCode) break;
        if (c > entryIndex) {
            result.fault = StreamFault::UndefinedCode;
            break;
        }
        if (c > kLargestCode) {
            result.fault = StreamFault::CodeTooLarge;
            break;
        }
        if (c < 256) {
            if (at + 1 > room) {
                result.fits = false;
                return result;
            }
            base[at++] = static_cast<uint8_t>(c);
        } else {
            const uint32_t j = c - 256;
            const uint32_t from = start[j];
            const uint64_t length = uint64_t{start[j + 1]} - from + 1;
            if (at + length > room) {
                result.fits = false;
                return result;
            }
            CopyEarlier(base + at, static_cast<size_t>(at - from), static_cast<size_t>(length));
            at += length;
        }
        if constexpr (kEveryStart)
            start[k + 1] = static_cast<uint32_t>(at);
        else
            start[k + 1 < lastStart ? k + 1 : lastStart] = static_cast<uint32_t>(at);
        result.codeCount = static_cast<uint32_t>(k);
    }
    result.decodedLength = at;
    return result;
}

} // namespace

ExpandResult ExpandCodeStream(std::span<const uint8_t> stream, std::span<uint32_t> starts,
                              std::span<uint8_t> out, size_t room, uint64_t tableEntries) {
    if (tableEntries == 0) tableEntries = starts.size();
    if (starts.size() < 257 || starts.size() < std::min<uint64_t>(tableEntries, kReferencedStarts + 1) ||
        out.size() < room + kExpandSlack || room > UINT32_MAX) {
        ExpandResult result;
        result.fault = StreamFault::TableFull;
        result.fits = false;
        return result;
    }
    if (starts.size() >= tableEntries) return Expand<true>(stream, starts, out, room, tableEntries);
    return Expand<false>(stream, starts, out, room, tableEntries);
}

} // namespace vornfilm::detail
