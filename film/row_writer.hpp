// Pass 2 of the frame decoder: puts the decoded sequence into a bitmap's
// rows. The sequence holds the picture's rows top first, rowBytes each; the
// bitmap stores them bottom row first, `stride` bytes apart, and keeps the
// leftmost pixel of a byte in its highest bits where the film keeps it in the
// lowest. When the sequence is longer than the frame only its last bytes are
// used; when it is shorter it fills the frame's last bytes and the bytes
// before it keep their values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace vornfilm::detail {

struct RowTarget {
    uint8_t *bottomRow = nullptr; // first row in memory: the picture's bottom row
    size_t stride = 0;            // bytes from one row in memory to the next
    size_t rowBytes = 0;          // bytes of pixels in a row; the rest of the stride is left alone
    size_t rows = 0;

    [[nodiscard]] size_t FrameBytes() const { return rows * rowBytes; }
    // Address of byte `column` of picture row `row` (0 is the top row).
    [[nodiscard]] uint8_t *At(size_t row, size_t column) const {
        return bottomRow + (rows - 1 - row) * stride + column;
    }
};

// How a decoded byte becomes a bitmap byte.
enum class ByteOrder : uint8_t {
    Same,        // 8, 16 and 32 bits per pixel
    SwapNibbles, // 4 bits per pixel
    ReverseBits, // 1 bit per pixel
};

[[nodiscard]] ByteOrder ByteOrderForDepth(int bitsPerPixel);
[[nodiscard]] uint8_t ConvertByte(uint8_t byte, ByteOrder order);

// Stores a decoded sequence that is no longer than the frame at the frame's
// end, converting each byte.
void PlaceDecodedRows(std::span<const uint8_t> decoded, const RowTarget &target, ByteOrder order);

} // namespace vornfilm::detail
