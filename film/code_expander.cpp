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
        // Strings are at least 2 bytes: the first chunk needs no test.
        size_t done = 0;
        do {
            std::memcpy(to + done, from + done, 16);
            done += 16;
        } while (done < length);
    } else if (distance >= 8) {
        for (size_t done = 0; done < length; done += 8)
            std::memcpy(to + done, from + done, 8);
    } else {
        for (size_t i = 0; i < length; ++i)
            to[i] = from[i];
    }
}

// Codes whose bits one 32-bit load from their first byte reaches: up to 25
// bits at any bit offset.
constexpr uint32_t kWidestLoadedCode = 25;

// Where the expansion stands between codes. Everything fits 32 bits: a frame
// holds fewer than 2^32 codes (its table is sized from a 32-bit length) and
// the sequence is at most `room`, which is below 2^32.
struct ExpandState {
    uint32_t k = 1;                    // the code to read next, counted from 1
    uint32_t width = kFirstCodeWidth;  // of code k
    uint32_t mask = (uint32_t{1} << kFirstCodeWidth) - 1; // of width bits
    uint32_t widerAt = 256;            // the code count after which codes are one bit wider
    uint32_t at = 0;                   // bytes of the sequence so far
    uint64_t position = kFirstCodeBit; // stream bit of code k
};

enum class Step : uint8_t { Next, Stop, TooLong };

// The first code (counted from 1) that starts at stream bit `limit` or
// later: widths depend only on the count, so positions are known unread.
uint64_t FirstCodeFrom(uint64_t limit) {
    uint64_t k = 1, position = kFirstCodeBit, width = kFirstCodeWidth,
             last = 256; // codes k..last: this width
    for (;;) {
        if (position >= limit) return k;
        const uint64_t inBand = last - k + 1;
        const uint64_t below = (limit - position + width - 1) / width; // of them, starting below limit
        if (below <= inBand) return k + below;
        position += inBand * width;
        k = last + 1;
        ++width;
        last = 2 * last + 256;
    }
}

// `kEveryStart`: `starts` has an entry for every code the table allows, and
// each is stored as it is; otherwise the starts that no code can name all go
// to the last entry, which no code names.
template <bool kEveryStart> class Expansion {
  public:
    Expansion(std::span<uint32_t> starts, std::span<uint8_t> out, size_t room)
        : start_(starts.data()), lastStart_(static_cast<uint32_t>(starts.size() - 1)), base_(out.data()),
          room_(static_cast<uint32_t>(room)) {
        start_[1] = 0;
    }

    // Takes code `c`, the k-th, after its bits have been read.
    inline Step Take(uint32_t c, ExpandState &s, ExpandResult &result) {
        if (s.k == s.widerAt) {
            ++s.width;
            s.mask = s.mask << 1 | 1;
            s.widerAt = 2 * s.widerAt + 256;
        }
        if (c == kEndCode) return Step::Stop;
        if (c > 255 + s.k) {
            result.fault = StreamFault::UndefinedCode;
            return Step::Stop;
        }
        if (c > kLargestCode) {
            result.fault = StreamFault::CodeTooLarge;
            return Step::Stop;
        }
        uint32_t at = s.at;
        if (c < 256) {
            if (at >= room_) return Step::TooLong;
            base_[at++] = static_cast<uint8_t>(c);
        } else {
            const uint32_t j = c - 256;
            const uint32_t from = start_[j];
            const uint32_t length = start_[j + 1] - from + 1;
            if (length > room_ - at) return Step::TooLong;
            CopyEarlier(base_ + at, at - from, length);
            at += length;
        }
        s.at = at;
        if constexpr (kEveryStart)
            start_[s.k + 1] = at;
        else
            start_[s.k + 1 < lastStart_ ? s.k + 1 : lastStart_] = at;
        ++s.k;
        return Step::Next;
    }

  private:
    uint32_t *start_; // start_[k]: where the k-th code's string begins; start_[k + 1] is its end
    uint32_t lastStart_;
    uint8_t *base_;
    uint32_t room_;
};

template <bool kEveryStart>
ExpandResult Expand(std::span<const uint8_t> stream, std::span<uint32_t> starts, std::span<uint8_t> out,
                    size_t room, uint64_t tableEntries) {
    ExpandResult result;
    Expansion<kEveryStart> expansion(starts, out, room);
    ExpandState s;
    // Code k is read while the table has room for its entry and the closing one.
    const uint64_t codeEnd = tableEntries > 256 ? tableEntries - 256 : 0;
    Step step = Step::Next;

    // The fast loop: each code from one 32-bit load at its first byte, with
    // the position in 32 bits, for the codes whose load lies inside the
    // stream (streams under 512 MiB) and that are at most 25 bits wide.
    const uint8_t *const bytes = stream.data();
    const uint64_t firstWideCode = (uint64_t{1} << kWidestLoadedCode) - 255; // the first of 26 bits
    uint64_t fastEnd = 0;
    if (stream.size() >= 4 && stream.size() < (size_t{1} << 29))
        fastEnd = std::min({codeEnd, firstWideCode, FirstCodeFrom(uint64_t{stream.size()} * 8 - 24)});
    const auto fastCodes = static_cast<uint32_t>(fastEnd);
    uint32_t position = kFirstCodeBit;
    while (s.k < fastCodes) {
        const uint32_t c = (format::LoadLE32(bytes + (position >> 3)) >> (position & 7)) & s.mask;
        position += s.width;
        step = expansion.Take(c, s, result);
        if (step != Step::Next) break;
    }
    s.position = position;

    // The rest, bit by bit near the end of the stream and in 64 bits beyond.
    if (step == Step::Next) {
        CodeBitReader reader(stream.data(), stream.size(), s.position);
        for (;;) {
            if (s.k >= codeEnd) {
                result.fault = StreamFault::TableFull;
                break;
            }
            const uint32_t c = reader.Read(s.width);
            if (reader.overrun()) {
                result.fault = StreamFault::NoEndCode;
                break;
            }
            step = expansion.Take(c, s, result);
            if (step != Step::Next) break;
        }
    }
    if (step == Step::TooLong) {
        result.fits = false;
        return result;
    }
    result.codeCount = s.k - 1;
    result.decodedLength = s.at;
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
