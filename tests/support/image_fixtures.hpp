// Records that release themselves, and pixel access by picture coordinates
// (row 0 at the top) on a bitmap's rows, which are stored bottom row first.
#pragma once

#include <vornfilm/vornfilm.hpp>

#include <cstdint>
#include <cstring>
#include <vector>

namespace image_test {

// The reference `p` is bound to the object `owner` gives, so `owner` has to stay declared first:
// members are initialised in declaration order. Copying is deleted because a copied `p` would
// still refer to the source's palette.
struct Palette {
    vornfilm::Palette owner;
    VornDIBPalette &p = *owner;
    Palette() = default;
    Palette(const std::vector<uint32_t> &words, int bits)
        : owner(words.empty() ? nullptr : words.data(), bits) {}
    Palette(const Palette &) = delete;
    Palette &operator=(const Palette &) = delete;
};

// Built like `Palette`: `d` refers to what `owner` gives, which fixes the member order and rules
// out copies.
struct Bitmap {
    vornfilm::Bitmap owner;
    VornDIB &d = *owner;
    Bitmap() = default;
    Bitmap(int32_t pw, int32_t ph, int32_t dw, int32_t dh, uint32_t bits, VornDIBPalette *palette)
        : owner(pw, ph, dw, dh, bits, palette) {}
    Bitmap(const Bitmap &) = delete;
    Bitmap &operator=(const Bitmap &) = delete;

    // A negative biHeight marks rows stored top first, so the row count is its absolute value.
    int Rows() const { return d.header->biHeight < 0 ? -d.header->biHeight : d.header->biHeight; }
    // Rows are padded to whole 32-bit words. Three pixels at 24 bits are 72 bits: (72 + 31) / 32 =
    // 3 words, or 12 bytes.
    size_t Stride() const {
        return ((size_t(d.header->biBitCount) * size_t(d.header->biWidth) + 31) / 32) * 4;
    }
    size_t Bytes() const { return d.header->biSizeImage; }
    // Takes y from the top in either storage order. With 4 rows stored bottom first, y = 0 is
    // stored row 3.
    uint8_t *Row(int y) const {
        const bool topDown = d.header->biHeight < 0;
        return d.pixels + size_t(topDown ? y : Rows() - 1 - y) * Stride();
    }
    std::vector<uint8_t> Snapshot() const { return std::vector<uint8_t>(d.pixels, d.pixels + Bytes()); }
};

// Raw pixel values in a copy of a bitmap's rows, laid out like `b`.
inline uint32_t ReadPixel(const Bitmap &b, const uint8_t *memory, int x, int y) {
    // Only the row's offset is taken from the live bitmap, so the same coordinates work on a
    // snapshot.
    const uint8_t *r = memory + (b.Row(y) - b.d.pixels);
    switch (b.d.header->biBitCount) {
    case 1:
        return (r[x / 8] >> (7 - x % 8)) & 1;
    case 4:
        return x % 2 ? r[x / 2] & 0xF : r[x / 2] >> 4;
    case 8:
        return r[x];
    default: {
        const int bytes = b.d.header->biBitCount / 8;
        uint32_t v = 0;
        // Bytes are stored lowest first, so the loop starts at the highest and shifts it up.
        for (int i = bytes - 1; i >= 0; --i)
            v = (v << 8) | r[size_t(x) * size_t(bytes) + size_t(i)];
        return v;
    }
    }
}

// The inverse of ReadPixel. Below 8 bits a byte is shared, so the neighbouring pixels' bits are
// masked and kept.
inline void WritePixel(const Bitmap &b, uint8_t *memory, int x, int y, uint32_t v) {
    uint8_t *r = memory + (b.Row(y) - b.d.pixels);
    switch (b.d.header->biBitCount) {
    case 1:
        r[x / 8] = uint8_t((r[x / 8] & ~(0x80 >> (x % 8))) | ((v & 1) << (7 - x % 8)));
        return;
    case 4:
        r[x / 2] = uint8_t(x % 2 ? (r[x / 2] & 0xF0) | (v & 0xF) : (r[x / 2] & 0x0F) | ((v & 0xF) << 4));
        return;
    default: {
        const int bytes = b.d.header->biBitCount / 8;
        for (int i = 0; i < bytes; ++i)
            r[size_t(x) * size_t(bytes) + size_t(i)] = uint8_t(v >> (8 * i));
    }
    }
}

inline uint32_t GetPixel(const Bitmap &b, int x, int y) {
    return ReadPixel(b, b.d.pixels, x, y);
}
inline void SetPixel(const Bitmap &b, int x, int y, uint32_t v) {
    WritePixel(b, b.d.pixels, x, y, v);
}

} // namespace image_test
