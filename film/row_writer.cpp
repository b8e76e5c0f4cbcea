/*
 * Copies decoded bytes into bitmap rows, changing the order of pixels within each byte where the
 * depth needs it. PlaceDecodedRows aligns the sequence with the end of the frame and cuts it into
 * row pieces. ConvertRun handles each piece with a plain copy, a nibble swap or a table lookup.
 */
#include "film/row_writer.hpp"

#include <array>
#include <cstring>

namespace vornfilm::detail {
namespace {

constexpr std::array<uint8_t, 256> MakeBitReversal() {
    std::array<uint8_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned reversed = 0;
        for (unsigned bit = 0; bit < 8; ++bit)
            if (i & (1u << bit)) reversed |= 0x80u >> bit;
        // Bit 0 trades places with bit 7, bit 1 with bit 6 and so on: 0x06 becomes 0x60.
        table[i] = static_cast<uint8_t>(reversed);
    }
    return table;
}

constexpr std::array<uint8_t, 256> kBitReversal = MakeBitReversal();

// Short rows copied in place: a call of the C runtime's memcpy for each costs
// more than the copy (under wine most of all). Nothing past the row is written.
inline void CopyRow(uint8_t *to, const uint8_t *from, size_t count) {
    if (count > 256) {
        std::memcpy(to, from, count);
        return;
    }
    size_t i = 0;
    for (; i + 16 <= count; i += 16)
        std::memcpy(to + i, from + i, 16);
    // Fewer than 16 bytes remain, so one step each of 8 and 4 is enough: 29 bytes go as 16, 8, 4
    // and 1.
    if (i + 8 <= count) {
        std::memcpy(to + i, from + i, 8);
        i += 8;
    }
    if (i + 4 <= count) {
        std::memcpy(to + i, from + i, 4);
        i += 4;
    }
    for (; i < count; ++i)
        to[i] = from[i];
}

void ConvertRun(uint8_t *to, const uint8_t *from, size_t count, ByteOrder order) {
    switch (order) {
    case ByteOrder::Same:
        CopyRow(to, from, count);
        return;
    case ByteOrder::SwapNibbles: {
        size_t i = 0;
        for (; i + 8 <= count; i += 8) {
            uint64_t word;
            std::memcpy(&word, from + i, 8);
            // Swaps eight bytes at once; the masks stop nibbles from crossing into a neighbouring
            // byte, so the machine's byte order does not matter.
            word = (word & 0x0F0F0F0F0F0F0F0Fu) << 4 | ((word >> 4) & 0x0F0F0F0F0F0F0F0Fu);
            std::memcpy(to + i, &word, 8);
        }
        for (; i < count; ++i)
            to[i] = ConvertByte(from[i], order);
        return;
    }
    case ByteOrder::ReverseBits:
        for (size_t i = 0; i < count; ++i)
            to[i] = kBitReversal[from[i]];
        return;
    }
}

} // namespace

ByteOrder ByteOrderForDepth(int bitsPerPixel) {
    if (bitsPerPixel == 1) return ByteOrder::ReverseBits;
    if (bitsPerPixel == 4) return ByteOrder::SwapNibbles;
    return ByteOrder::Same;
}

uint8_t ConvertByte(uint8_t byte, ByteOrder order) {
    switch (order) {
    case ByteOrder::SwapNibbles:
        return static_cast<uint8_t>(byte << 4 | byte >> 4);
    case ByteOrder::ReverseBits:
        return kBitReversal[byte];
    case ByteOrder::Same:
        break;
    }
    return byte;
}

void PlaceDecodedRows(std::span<const uint8_t> decoded, const RowTarget &target, ByteOrder order) {
    // Guards the division by rowBytes below.
    if (target.rowBytes == 0) return;
    const size_t frameBytes = target.FrameBytes();
    // The sequence must not be longer than the frame, or this wraps. With 3 rows of 4 bytes and 6
    // decoded bytes, first is 6: row 1 takes 2 bytes from column 2, and row 2 takes the other 4.
    const size_t first = frameBytes - decoded.size(); // frame byte of decoded[0]
    for (size_t row = first / target.rowBytes; row < target.rows; ++row) {
        const size_t rowStart = row * target.rowBytes;
        const size_t column = rowStart < first ? first - rowStart : 0;
        ConvertRun(target.At(row, column), decoded.data() + (rowStart + column - first),
                   target.rowBytes - column, order);
    }
}

} // namespace vornfilm::detail
