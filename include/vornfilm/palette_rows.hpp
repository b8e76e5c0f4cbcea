// Palette bitmaps (1, 4 or 8 bits per pixel) turned into a host's own pixels
// at another size, nearest neighbour: each output column's source column is
// worked out once for a size, and each index goes through a table of 256 of
// the host's pixels, so that a frame costs one look-up a pixel rather than a
// colour conversion and a division. Header-only; needs C++17 and
// <vornfilm/vornfilm.h>.
//
//     vornfilm::PaletteRows rows;
//     if (rows.Set(*dib, width, height)) {
//         uint32_t table[256];  // the host's pixel for each index, from rows.Colour(i)
//         for (int32_t y = 0; y < height; ++y) rows.Row(y, table, out + y * width);
//     }
#ifndef VORNFILM_PALETTE_ROWS_HPP
#define VORNFILM_PALETTE_ROWS_HPP

#include <vornfilm/vornfilm.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace vornfilm {

// Three bytes a pixel, stored in the order given (red, green, blue for most hosts).
struct Pixel24 {
    uint8_t bytes[3];
};

class PaletteRows {
  public:
    // Reads `bitmap` through its header (rows bottom first, padded to 32
    // bits, the leftmost pixel in a byte's highest bits) as an outWidth x
    // outHeight picture whose pixel (x, y), top row first, is source pixel
    // (x * width / outWidth, y * rows / outHeight). False, and nothing to
    // read, for a bitmap of another depth or header, or an empty size. The
    // column map is kept while the sizes stay the same.
    bool Set(const VornDIB &bitmap, int32_t outWidth, int32_t outHeight) {
        const BITMAPINFOHEADER *header = bitmap.header;
        if (header == nullptr || bitmap.pixels == nullptr || header->biSize != 40) return false;
        const int bits = header->biBitCount;
        if ((bits != 1 && bits != 4 && bits != 8) || header->biWidth <= 0 || header->biHeight <= 0 ||
            outWidth <= 0 || outHeight <= 0)
            return false;
        const int32_t width = header->biWidth;
        if (width != width_ || outWidth != outWidth_) {
            width_ = width;
            outWidth_ = outWidth;
            columns_.clear();
            if (outWidth == width)
                across_ = Across::Same;
            else if (outWidth / 2 == width && outWidth % 2 == 0)
                across_ = Across::Doubled;
            else {
                across_ = Across::Mapped;
                columns_.resize(static_cast<size_t>(outWidth));
                for (int32_t x = 0; x < outWidth; ++x)
                    columns_[static_cast<size_t>(x)] =
                        static_cast<int32_t>(static_cast<int64_t>(x) * width / outWidth);
            }
        }
        if (bits != 8) unpacked_.resize(static_cast<size_t>(width));
        bits_ = bits;
        rows_ = header->biHeight;
        outHeight_ = outHeight;
        stride_ = (static_cast<size_t>(bits) * static_cast<size_t>(width) + 31) / 32 * 4;
        pixels_ = bitmap.pixels;
        table_ = reinterpret_cast<const RGBQUAD *>(reinterpret_cast<const uint8_t *>(header) + 40);
        return true;
    }

    // Entry `index` of the bitmap's colour table (below 1 << bits), whose
    // colours a plot shows.
    const RGBQUAD &Colour(uint32_t index) const { return table_[index]; }
    uint32_t Colours() const { return 1u << bits_; }

    // The source row (top first) that output row y shows: equal for output
    // rows that show one row, so that a host may copy the row before.
    int32_t SourceRow(int32_t y) const {
        return static_cast<int32_t>(static_cast<int64_t>(y) * rows_ / outHeight_);
    }

    // Output row y through `table` (256 entries, or the bitmap's colour
    // count) into `out`, outWidth pixels.
    template <typename Pixel> void Row(int32_t y, const Pixel *table, Pixel *out) {
        const uint8_t *indices = Indices(SourceRow(y));
        const auto width = static_cast<size_t>(width_);
        switch (across_) {
        case Across::Same:
            for (size_t x = 0; x < width; ++x)
                Put(out + x, table[indices[x]]);
            break;
        case Across::Doubled:
            for (size_t x = 0; x < width; ++x) {
                const Pixel &value = table[indices[x]];
                Put(out + 2 * x, value);
                Put(out + 2 * x + 1, value);
            }
            break;
        case Across::Mapped:
            for (size_t x = 0; x < columns_.size(); ++x)
                Put(out + x, table[indices[columns_[x]]]);
            break;
        }
    }

    // Whether each output column shows the source column of its own number.
    bool SameWidth() const { return across_ == Across::Same; }

    // Source row `sourceRow` (top first) as one index a byte, width of them:
    // the bitmap's own row at 8 bits, else unpacked into memory of this
    // object's, valid until the next call.
    const uint8_t *Indices(int32_t sourceRow) {
        const uint8_t *row = pixels_ + static_cast<size_t>(rows_ - 1 - sourceRow) * stride_;
        if (bits_ == 8) return row;
        const auto width = static_cast<size_t>(width_);
        uint8_t *out = unpacked_.data();
        if (bits_ == 4) {
            for (size_t x = 0; x < width; ++x)
                out[x] = static_cast<uint8_t>((row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15u);
        } else {
            for (size_t x = 0; x < width; ++x)
                out[x] = static_cast<uint8_t>((row[x >> 3] >> (7 - (x & 7))) & 1u);
        }
        return out;
    }

  private:
    enum class Across { Same, Doubled, Mapped };

    template <typename Pixel> static void Put(Pixel *at, const Pixel &value) {
        std::memcpy(static_cast<void *>(at), &value, sizeof(Pixel));
    }

    int bits_ = 8;
    int32_t width_ = 0, rows_ = 0, outWidth_ = 0, outHeight_ = 1;
    size_t stride_ = 0;
    const uint8_t *pixels_ = nullptr;
    const RGBQUAD *table_ = nullptr;
    Across across_ = Across::Same;
    std::vector<int32_t> columns_;
    std::vector<uint8_t> unpacked_;
};

} // namespace vornfilm

#endif // VORNFILM_PALETTE_ROWS_HPP
