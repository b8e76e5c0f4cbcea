/*
 * Describes pixel memory as a Surface and moves single pixels between their stored form and
 * 0xRRGGBB colours. DescribeDib turns a caller's header into sizes, a colour table or channel
 * fields, and the remaining functions go by these. Reading runs from ReadRawPixel to DecodeColour;
 * writing runs from EncodeColour, or NearestTableIndex for indexed formats, to WriteRawPixel.
 * SameFormat tells when raw values can be copied without any of this.
 */
#include "gdi_surface.hpp"

#include <bit>
#include <cstring>

namespace vornfilm::gdi {
namespace {

// The mask 0x07E0 gives shift 5 and length 6. A zero mask returns early, because its 32 trailing
// zeros would make the shift below undefined. If the mask has gaps, only its lowest run of ones
// counts towards the length.
ChannelField FieldOf(uint32_t mask) {
    ChannelField field;
    field.mask = mask;
    if (mask == 0) return field;
    field.shift = std::countr_zero(mask);
    field.length = std::countr_one(mask >> field.shift);
    return field;
}

// A channel as an 8-bit intensity: the field's bits are moved to the top of
// the byte and repeated once below themselves (5 bits v give v<<3 | v>>2).
uint32_t ExpandField(uint32_t pixel, const ChannelField &field) {
    if (field.length == 0) return 0;
    // The distance that brings the field's top bit to bit 7; negative means a move to the left.
    // Red in 5-5-5 has shift 10 and length 5, so it moves right by 7, while blue at shift 0 moves
    // left by 3.
    const int shift = field.shift - (8 - field.length);
    uint32_t value = shift < 0 ? pixel << -shift : pixel >> shift;
    // Clears neighbouring channels that were shifted in alongside. Fields of 8 bits or more keep
    // their top 8, and the test also avoids a negative shift count.
    const uint32_t topBits = field.length >= 8 ? 0xFFu : (0xFFu << (8 - field.length)) & 0xFFu;
    value &= topBits;
    if (field.length < 8) value |= value >> field.length;
    return value;
}

// An 8-bit intensity into a field: its top bits, placed at the top of the field.
uint32_t PlaceField(uint32_t intensity, const ChannelField &field) {
    // A channel without a mask contributes no bits, so the other channels can be ORed in
    // unchanged.
    if (field.length == 0) return 0;
    if (field.length <= 8) intensity &= (0xFFu << (8 - field.length)) & 0xFFu;
    // The reverse of the move in ExpandField: 0x84 for a 5-bit red at shift 10 is cut to 0x80 and
    // moved left by 7 to 0x4000, which is 16 in the field. A field wider than 8 bits gets zeros in
    // its lowest bits.
    const int shift = field.shift - (8 - field.length);
    return (shift < 0 ? intensity >> -shift : intensity << shift) & field.mask;
}

// The default logical palette of every DC: the 20 static colours (red, green, blue).
constexpr PALETTEENTRY kDefaultPalette[20] = {
    {0x00, 0x00, 0x00, 0}, {0x80, 0x00, 0x00, 0}, {0x00, 0x80, 0x00, 0}, {0x80, 0x80, 0x00, 0},
    {0x00, 0x00, 0x80, 0}, {0x80, 0x00, 0x80, 0}, {0x00, 0x80, 0x80, 0}, {0xC0, 0xC0, 0xC0, 0},
    {0xC0, 0xDC, 0xC0, 0}, {0xA6, 0xCA, 0xF0, 0}, {0xFF, 0xFB, 0xF0, 0}, {0xA0, 0xA0, 0xA4, 0},
    {0x80, 0x80, 0x80, 0}, {0xFF, 0x00, 0x00, 0}, {0x00, 0xFF, 0x00, 0}, {0xFF, 0xFF, 0x00, 0},
    {0x00, 0x00, 0xFF, 0}, {0xFF, 0x00, 0xFF, 0}, {0x00, 0xFF, 0xFF, 0}, {0xFF, 0xFF, 0xFF, 0}};

// `count` 16-bit palette indices. As Windows reads them, an index wraps
// around the palette entries that the table's length reaches.
void TableFromPaletteIndices(const uint8_t *indices, uint32_t count, Surface &surface) {
    // With 16 entries an index of 19 wraps to 3; with 256 entries it stays 19, and 20 wraps to 0.
    // `count` must not be zero, as it would become the divisor; DescribeDib passes at least 1.
    const uint32_t reachable = count < 20 ? count : 20;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t index = uint32_t{indices[2 * i]} | (uint32_t{indices[2 * i + 1]} << 8);
        const PALETTEENTRY &e = kDefaultPalette[index % reachable];
        surface.table[i] = RGBQUAD{e.peBlue, e.peGreen, e.peRed, 0};
    }
}

// Builds the value byte by byte, highest first, so neither the host's byte order nor the alignment
// of `p` matters; 24-bit pixels start at odd addresses too.
uint32_t LoadLittle(const uint8_t *p, int bytes) {
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i)
        value = (value << 8) | p[i];
    return value;
}

} // namespace

// Every check comes before the first write, so a refused header leaves `surface` as it was. On
// success `bits` is null and the caller must set it.
HeaderStatus DescribeDib(const BITMAPINFO *info, UINT usage, Surface &surface) {
    if (info == nullptr || usage > DIB_PAL_COLORS + 1) return HeaderStatus::Invalid;
    const BITMAPINFOHEADER &header = info->bmiHeader;
    if (header.biSize < sizeof(BITMAPINFOHEADER)) return HeaderStatus::Invalid;
    if (header.biWidth <= 0 || header.biHeight == 0 || header.biPlanes == 0) return HeaderStatus::Invalid;
    const int bitCount = header.biBitCount;
    switch (bitCount) {
    case 1:
    case 4:
    case 8:
    case 24:
        if (header.biCompression != BI_RGB) return HeaderStatus::Invalid;
        break;
    case 16:
    case 32:
        if (header.biCompression != BI_RGB && header.biCompression != BI_BITFIELDS)
            return HeaderStatus::Invalid;
        break;
    default:
        return HeaderStatus::Invalid;
    }
    // Widened before negation, since the lowest 32-bit height has no positive 32-bit counterpart.
    const int64_t rows = header.biHeight < 0 ? -int64_t{header.biHeight} : int64_t{header.biHeight};
    const uint64_t stride = DibStride(header.biWidth, bitCount);
    // Checked in 64 bits before the stride is narrowed to size_t and the row count to 32 bits.
    if (stride * static_cast<uint64_t>(rows) > kLargestPixelArray) return HeaderStatus::TooLarge;

    surface.width = header.biWidth;
    surface.rows = static_cast<int32_t>(rows);
    surface.topDown = header.biHeight < 0;
    surface.bitCount = bitCount;
    surface.stride = static_cast<size_t>(stride);
    surface.bits = nullptr;
    surface.table = {};
    surface.tableSize = 0;

    const auto *base = reinterpret_cast<const uint8_t *>(info);
    if (bitCount <= 8) {
        const uint32_t full = 1u << bitCount;
        // A count of zero or one beyond the format means a full table: at 4 bits, 0 and 20 both
        // give 16, while 10 reads ten entries. This also keeps the copy below within the table.
        const uint32_t given = header.biClrUsed != 0 && header.biClrUsed < full ? header.biClrUsed : full;
        // The table always has all its entries, those not given black; the
        // reserved bytes are kept, since two tables match only when all their
        // bytes do.
        if (usage == DIB_PAL_COLORS)
            TableFromPaletteIndices(base + header.biSize, given, surface);
        else
            std::memcpy(surface.table.data(), base + header.biSize, given * sizeof(RGBQUAD));
        // The full size rather than the number given, so any raw value of this depth is a valid
        // index and tables of equal depth can be compared whole.
        surface.tableSize = static_cast<int>(full);
        return HeaderStatus::Ok;
    }
    uint32_t masks[3];
    if (header.biCompression == BI_BITFIELDS) {
        // Behind a 40-byte header, or inside a longer one at the same offset.
        std::memcpy(masks, base + sizeof(BITMAPINFOHEADER), sizeof(masks));
    } else if (bitCount == 16) {
        // 5-5-5, the layout of 16-bit pixels without masks of their own. The order is red, green,
        // blue, as in the masks read from a header.
        masks[0] = 0x7C00;
        masks[1] = 0x03E0;
        masks[2] = 0x001F;
    } else {
        masks[0] = 0xFF0000;
        masks[1] = 0x00FF00;
        masks[2] = 0x0000FF;
    }
    surface.red = FieldOf(masks[0]);
    surface.green = FieldOf(masks[1]);
    surface.blue = FieldOf(masks[2]);
    return HeaderStatus::Ok;
}

// A single monochrome pixel in one four-byte row. The surface only points at `bits`, so the
// caller's memory must outlive it. The device flag, not a colour table, identifies the format in
// SameFormat.
Surface MonochromeSurface(uint8_t *bits) {
    Surface surface;
    surface.bits = bits;
    surface.width = 1;
    surface.rows = 1;
    surface.bitCount = 1;
    surface.stride = 4;
    surface.monochromeDevice = true;
    return surface;
}

// Returns the stored value without interpreting it: an index up to 8 bits, packed channels above.
// `x` is not checked and must lie within the row.
uint32_t ReadRawPixel(const Surface &surface, const uint8_t *row, int32_t x) {
    const auto column = static_cast<size_t>(x);
    switch (surface.bitCount) {
    case 1:
        // The leftmost pixel is the highest bit: column 10 is in byte 1, shifted down by 5.
        return (row[column >> 3] >> (7 - (column & 7))) & 1u;
    case 4:
        return (row[column >> 1] >> ((column & 1) ? 0 : 4)) & 0xFu;
    case 8:
        return row[column];
    case 16:
        return LoadLittle(row + column * 2, 2);
    case 24:
        return LoadLittle(row + column * 3, 3);
    default:
        return LoadLittle(row + column * 4, 4);
    }
}

// Mirrors ReadRawPixel. Below 8 bits the byte is read, changed and stored again, so the pixels
// sharing it keep their values; excess high bits of `value` are dropped.
void WriteRawPixel(const Surface &surface, uint8_t *row, int32_t x, uint32_t value) {
    const auto column = static_cast<size_t>(x);
    switch (surface.bitCount) {
    case 1: {
        const auto bit = static_cast<uint8_t>(0x80u >> (column & 7));
        row[column >> 3] =
            static_cast<uint8_t>((value & 1u) ? row[column >> 3] | bit : row[column >> 3] & ~bit);
        return;
    }
    case 4: {
        uint8_t &byte = row[column >> 1];
        byte = (column & 1) ? static_cast<uint8_t>((byte & 0xF0u) | (value & 0xFu))
                            : static_cast<uint8_t>((byte & 0x0Fu) | ((value & 0xFu) << 4));
        return;
    }
    case 8:
        row[column] = static_cast<uint8_t>(value);
        return;
    default: {
        // Covers 16, 24 and 32 bits, lowest byte first, matching LoadLittle.
        const int bytes = surface.bitCount / 8;
        uint8_t *p = row + column * static_cast<size_t>(bytes);
        for (int i = 0; i < bytes; ++i)
            p[i] = static_cast<uint8_t>(value >> (8 * i));
        return;
    }
    }
}

uint32_t ReadColour(const Surface &surface, const uint8_t *row, int32_t x) {
    return DecodeColour(surface, ReadRawPixel(surface, row, x));
}

uint32_t DecodeColour(const Surface &surface, uint32_t raw) {
    if (surface.bitCount <= 8) {
        const RGBQUAD &q = surface.table[raw];
        return (uint32_t{q.rgbRed} << 16) | (uint32_t{q.rgbGreen} << 8) | q.rgbBlue;
    }
    // Blue is stored first, so the little-endian value already has red on top.
    if (surface.bitCount == 24) return raw & 0xFFFFFFu;
    return (ExpandField(raw, surface.red) << 16) | (ExpandField(raw, surface.green) << 8) |
           ExpandField(raw, surface.blue);
}

// Meant for 16 bits and up; indexed formats need NearestTableIndex instead. Bits outside the three
// fields come out as zero.
uint32_t EncodeColour(const Surface &surface, uint32_t rgb) {
    if (surface.bitCount == 24) return rgb & 0xFFFFFFu;
    return PlaceField((rgb >> 16) & 0xFF, surface.red) | PlaceField((rgb >> 8) & 0xFF, surface.green) |
           PlaceField(rgb & 0xFF, surface.blue);
}

// Compares squared distances, at most 3 * 255 * 255 = 195075, which fits an int. Against black and
// white, 0x7F7F7F is 48387 from black and 49152 from white, so black wins.
uint8_t NearestTableIndex(const Surface &surface, uint32_t rgb) {
    const int r = static_cast<int>((rgb >> 16) & 0xFF);
    const int g = static_cast<int>((rgb >> 8) & 0xFF);
    const int b = static_cast<int>(rgb & 0xFF);
    int best = 0;
    int bestDistance = 0x7FFFFFFF;
    for (int i = 0; i < surface.tableSize; ++i) {
        const RGBQUAD &q = surface.table[static_cast<size_t>(i)];
        const int dr = r - q.rgbRed;
        const int dg = g - q.rgbGreen;
        const int db = b - q.rgbBlue;
        const int distance = dr * dr + dg * dg + db * db;
        // Strictly less, so among equal distances the lowest index wins; an exact match ends the
        // search.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
            if (distance == 0) break;
        }
    }
    return static_cast<uint8_t>(best);
}

} // namespace vornfilm::gdi

namespace vornfilm::gdi {

// CopyUnscaled moves whole bytes on this answer, so true must mean that equal raw values show
// equal colours. The same colours in another table order therefore do not match. Size, stride and
// row direction are left out of the comparison.
bool SameFormat(const Surface &a, const Surface &b) {
    if (a.bitCount != b.bitCount || a.monochromeDevice != b.monochromeDevice) return false;
    if (a.monochromeDevice) return true;
    if (a.bitCount <= 8)
        return std::memcmp(a.table.data(), b.table.data(),
                           sizeof(RGBQUAD) * static_cast<size_t>(a.tableSize)) == 0;
    if (a.bitCount == 24) return true;
    // Depth alone does not settle it: 5-5-5 and 5-6-5 are both 16 bits but differ in the red and
    // green masks.
    return a.red.mask == b.red.mask && a.green.mask == b.green.mask && a.blue.mask == b.blue.mask;
}

} // namespace vornfilm::gdi
