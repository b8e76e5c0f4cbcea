// The files that the GDI parity programs exchange: one bitmap in the layout
// of a .bmp file (file header, info header, colour table or masks, rows),
// so that a difference can also be looked at with any picture viewer.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace parity {

struct BitmapFile {
    int32_t width = 0;
    int32_t height = 0; // negative: top row first
    uint16_t bitCount = 0;
    uint32_t compression = 0;
    std::vector<uint32_t> table; // RGBQUAD words, or the three masks
    std::vector<uint8_t> rows;   // stride x |height| bytes, as stored
    int32_t result = 0;          // what the drawing call returned; kept in the file header's reserved words

    uint32_t Stride() const { return ((uint32_t(width) * bitCount + 31) / 32) * 4; }
    uint32_t Rows() const { return height < 0 ? uint32_t(-int64_t(height)) : uint32_t(height); }

    // The pixel value at (x, y), y counted from the top of the picture.
    uint32_t Pixel(uint32_t x, uint32_t y) const {
        uint32_t row = height < 0 ? y : Rows() - 1 - y;
        const uint8_t *p = rows.data() + size_t(row) * Stride();
        uint32_t bit = x * bitCount;
        switch (bitCount) {
        case 1:
        case 4:
        case 8: {
            uint32_t shift = 8 - bitCount - bit % 8;
            return (p[bit / 8] >> shift) & ((1u << bitCount) - 1);
        }
        case 16:
            return uint32_t(p[2 * x]) | uint32_t(p[2 * x + 1]) << 8;
        case 24:
            return uint32_t(p[3 * x]) | uint32_t(p[3 * x + 1]) << 8 | uint32_t(p[3 * x + 2]) << 16;
        default:
            return uint32_t(p[4 * x]) | uint32_t(p[4 * x + 1]) << 8 | uint32_t(p[4 * x + 2]) << 16 |
                   uint32_t(p[4 * x + 3]) << 24;
        }
    }
};

namespace detail {
inline void Put16(std::vector<uint8_t> &out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
inline void Put32(std::vector<uint8_t> &out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}
inline uint32_t Get16(const std::vector<uint8_t> &in, size_t at) {
    return uint32_t(in[at]) | uint32_t(in[at + 1]) << 8;
}
inline uint32_t Get32(const std::vector<uint8_t> &in, size_t at) {
    return Get16(in, at) | Get16(in, at + 2) << 16;
}
} // namespace detail

inline bool WriteBitmapFile(const std::string &path, const BitmapFile &bitmap) {
    using namespace detail;
    std::vector<uint8_t> out;
    uint32_t offBits = 14 + 40 + uint32_t(bitmap.table.size()) * 4;
    out.push_back('B');
    out.push_back('M');
    Put32(out, offBits + uint32_t(bitmap.rows.size()));
    Put32(out, uint32_t(bitmap.result));
    Put32(out, offBits);
    Put32(out, 40);
    Put32(out, uint32_t(bitmap.width));
    Put32(out, uint32_t(bitmap.height));
    Put16(out, 1);
    Put16(out, bitmap.bitCount);
    Put32(out, bitmap.compression);
    Put32(out, uint32_t(bitmap.rows.size()));
    Put32(out, 0);
    Put32(out, 0);
    Put32(out, bitmap.compression == 3 ? 0 : uint32_t(bitmap.table.size()));
    Put32(out, 0);
    for (uint32_t word : bitmap.table)
        Put32(out, word);
    out.insert(out.end(), bitmap.rows.begin(), bitmap.rows.end());
    FILE *file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    bool ok = std::fwrite(out.data(), 1, out.size(), file) == out.size();
    return std::fclose(file) == 0 && ok;
}

// Reads what WriteBitmapFile wrote; false for anything else.
inline bool ReadBitmapFile(const std::string &path, BitmapFile &bitmap) {
    using namespace detail;
    FILE *file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    std::vector<uint8_t> in;
    uint8_t buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0)
        in.insert(in.end(), buffer, buffer + n);
    std::fclose(file);
    if (in.size() < 54 || in[0] != 'B' || in[1] != 'M' || Get32(in, 14) != 40) return false;
    uint32_t offBits = Get32(in, 10);
    bitmap.result = int32_t(Get32(in, 6));
    if (offBits < 54 || offBits > in.size() || (offBits - 54) % 4 != 0) return false;
    bitmap.width = int32_t(Get32(in, 18));
    bitmap.height = int32_t(Get32(in, 22));
    bitmap.bitCount = uint16_t(Get16(in, 28));
    bitmap.compression = Get32(in, 30);
    bitmap.table.clear();
    for (size_t at = 54; at < offBits; at += 4)
        bitmap.table.push_back(Get32(in, at));
    bitmap.rows.assign(in.begin() + offBits, in.end());
    return bitmap.width > 0 && bitmap.height != 0 &&
           uint64_t(bitmap.Stride()) * bitmap.Rows() == uint64_t(bitmap.rows.size());
}

} // namespace parity
