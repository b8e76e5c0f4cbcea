/*
 * Reads PNG files through libspng, as RGBA pixels or as raw palette indices, and writes them from
 * a callback that supplies one row at a time. Each writer describes its picture in a PngLayout and
 * ends in Encode, which builds a small file in memory with libdeflate and streams a large one
 * through libspng. Both ways ask for the rows once each, from the top down, so a row source may
 * depend on that order. File errors become InputError, and on writing they name `shown`, not the
 * path opened.
 */
#include "formats/png_file.hpp"

#include <algorithm>
#include <cstdlib>
#include <iterator>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <vector>

#include <libdeflate.h>
#include <spng.h>

#include "host/host_rules.hpp"
#include "host/limits.hpp"
#include "host/media_error.hpp"
#include "system/output_file.hpp"

namespace vornfilm::cli {
namespace {

// The context only borrows its FILE. Where both are held, the context is declared second and so
// freed first.
struct SpngFree {
    void operator()(spng_ctx *ctx) const { spng_ctx_free(ctx); }
};
struct FileClose {
    void operator()(FILE *f) const { std::fclose(f); }
};

} // namespace

namespace {

// Decodes any PNG colour type to four bytes a pixel. `side` bounds width and height separately,
// while CheckPicturePixels judges the two together.
Image ReadRgba(const std::string &path, uint32_t side) {
    std::unique_ptr<FILE, FileClose> file(std::fopen(path.c_str(), "rb"));
    if (!file) throw InputError(path + ": " + std::strerror(errno));
    std::unique_ptr<spng_ctx, SpngFree> ctx(spng_ctx_new(0));
    if (!ctx) throw std::bad_alloc();
    spng_set_image_limits(ctx.get(), side, side);
    // The first setting is for critical chunks, the second for ancillary ones: a bad checksum in
    // either is an error, not a chunk to skip.
    spng_set_crc_action(ctx.get(), SPNG_CRC_ERROR, SPNG_CRC_ERROR);
    int status = spng_set_png_file(ctx.get(), file.get());
    size_t size = 0;
    if (status == 0) status = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size);
    spng_ihdr header{};
    if (status == 0) status = spng_get_ihdr(ctx.get(), &header);
    if (status != 0) throw InputError(path + ": not a PNG picture (" + spng_strerror(status) + ")");
    // Must come before Image takes its memory, since a tiny file can claim enormous sides.
    CheckPicturePixels(path, header.width, header.height);
    Image image(int(header.width), int(header.height));
    // SPNG_DECODE_TRNS turns a tRNS chunk into alpha; without it, such pixels would come out
    // opaque.
    status =
        spng_decode_image(ctx.get(), image.rgba.data(), image.rgba.size(), SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
    if (status != 0) throw InputError(path + ": damaged PNG picture (" + spng_strerror(status) + ")");
    return image;
}

} // namespace

Image ReadPng(const std::string &path) {
    // Pictures bigger than this are not animation frames.
    return ReadRgba(path, uint32_t(host::kLargestShownSide));
}

Image ReadFramePng(const std::string &path) {
    // The largest side PNG allows, so in effect only the pixel count limits a film frame.
    return ReadRgba(path, 0x7FFFFFFF);
}

// Keeps the file's own palette numbering, which decoding to RGBA would lose. Palette transparency
// is not carried over.
PngIndices ReadPngIndices(const std::string &path) {
    std::unique_ptr<FILE, FileClose> file(std::fopen(path.c_str(), "rb"));
    if (!file) throw InputError(path + ": " + std::strerror(errno));
    std::unique_ptr<spng_ctx, SpngFree> ctx(spng_ctx_new(0));
    if (!ctx) throw std::bad_alloc();
    // Frames of films may be wider than pictures made into films; the pixel
    // count is what is checked.
    spng_set_image_limits(ctx.get(), 0x7FFFFFFF, 0x7FFFFFFF);
    spng_set_crc_action(ctx.get(), SPNG_CRC_ERROR, SPNG_CRC_ERROR);
    int status = spng_set_png_file(ctx.get(), file.get());
    spng_ihdr header{};
    if (status == 0) status = spng_get_ihdr(ctx.get(), &header);
    if (status != 0) throw InputError(path + ": not a PNG picture (" + spng_strerror(status) + ")");
    PngIndices out;
    // Another colour type is no error: the result goes back as constructed, before any pixel is
    // decoded.
    if (header.color_type != SPNG_COLOR_TYPE_INDEXED) return out;
    CheckPicturePixels(path, header.width, header.height);
    spng_plte plte{};
    status = spng_get_plte(ctx.get(), &plte);
    size_t size = 0;
    // SPNG_FMT_PNG keeps the file's own bit depth, so below 8 bits several pixels share a byte.
    if (status == 0) status = spng_decoded_image_size(ctx.get(), SPNG_FMT_PNG, &size);
    std::vector<uint8_t> packed(size);
    if (status == 0) status = spng_decode_image(ctx.get(), packed.data(), packed.size(), SPNG_FMT_PNG, 0);
    if (status != 0) throw InputError(path + ": damaged PNG picture (" + spng_strerror(status) + ")");
    out.indexed = true;
    out.width = int(header.width);
    out.height = int(header.height);
    for (uint32_t i = 0; i < plte.n_entries; ++i)
        out.palette.push_back({plte.entries[i].red, plte.entries[i].green, plte.entries[i].blue});
    const unsigned bits = header.bit_depth;
    // Each row starts on a byte of its own: 5 pixels of 2 bits are 10 bits and take 2 bytes.
    const size_t rowBytes = (size_t(header.width) * bits + 7) / 8;
    out.indices.resize(size_t(header.width) * header.height);
    for (uint32_t y = 0; y < header.height; ++y) {
        const uint8_t *row = packed.data() + rowBytes * y;
        uint8_t *to = out.indices.data() + size_t(header.width) * y;
        for (uint32_t x = 0; x < header.width; ++x) {
            const size_t bit = size_t(x) * bits;
            // The leftmost pixel sits in the highest bits. At 2 bits, x = 2 begins at bit 4, so
            // the byte is shifted right by 8 - 2 - 4 = 2 and masked with 3.
            to[x] = uint8_t((row[bit / 8] >> (8 - bits - bit % 8)) & ((1u << bits) - 1));
        }
    }
    return out;
}

namespace {

// What a picture's PNG header says and how its rows are laid out.
struct PngLayout {
    uint32_t width = 0, height = 0;
    uint8_t bitDepth = 8;
    uint8_t colourType = SPNG_COLOR_TYPE_TRUECOLOR;
    size_t rowBytes = 0;      // one packed row, without its filter byte
    size_t pixelBytes = 3;    // what the filters step back by (1 below 8 bits)
    // Borrowed, so it must outlive the Encode call. It has no initialiser: each writer sets it, to
    // null when there is no palette, before Encode tests it.
    const spng_plte *palette; // indexed pictures only
    int clearEntry = -1;      // the palette entry shown see-through (tRNS), if any
};

using RowSource = std::function<void(uint32_t y, uint8_t *out)>;

// Pictures whose filtered rows fit in this are compressed in one libdeflate
// pass; bigger ones are streamed through zlib a row at a time, so that a
// frame drawn several times over on each of many threads never needs its
// whole output in memory.
constexpr size_t wholePictureBytes = size_t(32) << 20;
// The compression level: files smaller than zlib's default at a fraction of
// its time, measured on animation frames.
constexpr int deflateLevel = 6;

// Takes the file over so that fclose's result can be checked, which FileClose ignores. Buffered
// data may reach the disk only here, so a full disk can first show at this point.
void Close(std::unique_ptr<FILE, FileClose> file, const std::string &shown) {
    FILE *raw = file.release();
    if (std::fflush(raw) != 0 || std::ferror(raw)) {
        // Saved first, because fclose may change errno.
        const int error = errno;
        std::fclose(raw);
        throw InputError(WriteFailure(shown, error));
    }
    if (std::fclose(raw) != 0) throw InputError(WriteFailure(shown, errno));
}

// Streams rows through libspng and zlib as they come.
void EncodeStreamed(const std::string &path, const std::string &shown, const PngLayout &layout,
                    const RowSource &row) {
    std::unique_ptr<FILE, FileClose> file(std::fopen(path.c_str(), "wb"));
    if (!file) throw InputError(WriteFailure(shown, errno));
    std::unique_ptr<spng_ctx, SpngFree> ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!ctx) throw std::bad_alloc();
    spng_ihdr header{};
    header.width = layout.width;
    header.height = layout.height;
    header.bit_depth = layout.bitDepth;
    header.color_type = layout.colourType;
    int status = spng_set_png_file(ctx.get(), file.get());
    if (status == 0) status = spng_set_ihdr(ctx.get(), &header);
    if (status == 0 && layout.palette)
        status = spng_set_plte(ctx.get(), const_cast<spng_plte *>(layout.palette));
    if (status == 0 && layout.clearEntry >= 0) {
        spng_trns trns{};
        // tRNS lists alphas from entry 0 on, so clearEntry 3 needs four of them: 255, 255, 255, 0.
        // Later entries are opaque by PNG's rules.
        trns.n_type3_entries = uint32_t(layout.clearEntry) + 1;
        std::memset(trns.type3_alpha, 255, trns.n_type3_entries);
        trns.type3_alpha[layout.clearEntry] = 0;
        status = spng_set_trns(ctx.get(), &trns);
    }
    if (status == 0)
        status = spng_encode_image(ctx.get(), nullptr, 0, SPNG_FMT_PNG,
                                   SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);
    std::vector<uint8_t> bytes(layout.rowBytes);
    // One row buffer is reused throughout, so the callback finds the previous row's bytes in it
    // and must fill every byte.
    for (uint32_t y = 0; status == 0 && y < layout.height; ++y) {
        row(y, bytes.data());
        status = spng_encode_row(ctx.get(), bytes.data(), bytes.size());
    }
    // The last row ends the image.
    if (status == SPNG_EOI) status = 0;
    // Tested apart from other failures because only here does errno hold the cause.
    if (status == SPNG_IO_ERROR) throw InputError(WriteFailure(shown, errno));
    if (status != 0) throw InputError("cannot write " + shown + ": " + spng_strerror(status));
    Close(std::move(file), shown);
}

struct CompressorFree {
    void operator()(libdeflate_compressor *c) const { libdeflate_free_compressor(c); }
};

// One compressor a thread, kept: making one costs more than a small picture.
libdeflate_compressor *ThreadCompressor() {
    // A libdeflate compressor cannot serve two threads at once. This one is freed when its thread
    // ends, so the pointer must not be kept or handed to another thread.
    thread_local std::unique_ptr<libdeflate_compressor, CompressorFree> compressor(
        libdeflate_alloc_compressor(deflateLevel));
    if (!compressor) throw std::bad_alloc();
    return compressor.get();
}

// PNG stores its integers highest byte first, whatever the machine's order.
void PutBig32(uint8_t *out, uint32_t value) {
    out[0] = uint8_t(value >> 24), out[1] = uint8_t(value >> 16), out[2] = uint8_t(value >> 8),
    out[3] = uint8_t(value);
}

// Appends a chunk of type `type` whose data `fill` writes into `room` bytes,
// returning how many it used.
template <class Fill>
void PutChunk(std::vector<uint8_t> &png, const char (&type)[5], size_t room, Fill fill) {
    const size_t start = png.size();
    png.resize(start + 8 + room + 4);
    std::memcpy(&png[start + 4], type, 4);
    const size_t used = fill(&png[start + 8]);
    png.resize(start + 8 + used + 4);
    // The length counts the data alone, while the checksum covers the type as well.
    PutBig32(&png[start], uint32_t(used));
    PutBig32(&png[start + 8 + used], libdeflate_crc32(0, &png[start + 4], 4 + used));
}

// Picks whichever of left (a), above (b) and above left (c) is nearest to a + b - c. For 10, 20
// and 12 that is 18, so 20 wins. Ties go to a, then b, an order PNG fixes: another would decode to
// wrong pixels.
int Paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// Row `row` filtered against `above` (zeros for the first row) into `out`,
// its filter byte first: each of the five filters is tried and the one whose
// bytes, taken as signed, sum smallest is kept, the usual choice for
// photographs and gradients. `trial` has room for 5 x (1 + n) bytes.
void FilterRow(const uint8_t *row, const uint8_t *above, size_t n, size_t bpp, uint8_t *out, uint8_t *trial) {
    uint64_t best = UINT64_MAX;
    int bestType = 0;
    for (int type = 0; type < 5; ++type) {
        uint8_t *f = trial + size_t(type) * (n + 1);
        f[0] = uint8_t(type);
        uint64_t cost = 0;
        for (size_t i = 0; i < n; ++i) {
            // Neighbours left of the first pixel count as zero. `above` has to be the unfiltered
            // row, as that is what a decoder has at hand.
            const int a = i >= bpp ? row[i - bpp] : 0, b = above[i], c = i >= bpp ? above[i - bpp] : 0;
            const int predicted = type == 1   ? a
                                  : type == 2 ? b
                                  : type == 3 ? (a + b) / 2
                                  : type == 4 ? Paeth(a, b, c)
                                              : 0;
            // Wraps modulo 256, which the decoder's addition undoes.
            const auto value = uint8_t(row[i] - predicted);
            f[i + 1] = value;
            // A difference of -1 is stored as 255 but costs 1, as small as +1.
            cost += uint64_t(std::abs(int(int8_t(value))));
        }
        // The strict comparison leaves ties with the lower filter number.
        if (cost < best) best = cost, bestType = type;
    }
    std::memcpy(out, trial + size_t(bestType) * (n + 1), n + 1);
}

// The whole picture in memory: rows filtered, one zlib stream from
// libdeflate in one IDAT, written with one call.
void EncodeWhole(const std::string &path, const std::string &shown, const PngLayout &layout,
                 const RowSource &row) {
    const size_t stride = layout.rowBytes + 1;
    std::vector<uint8_t> filtered(stride * layout.height);
    if (layout.colourType == SPNG_COLOR_TYPE_INDEXED) {
        // Palette indices do not predict one another: no filter.
        for (uint32_t y = 0; y < layout.height; ++y) {
            filtered[y * stride] = 0;
            row(y, &filtered[y * stride + 1]);
        }
    } else {
        // Two row buffers take turns, so the row above stays at hand unfiltered without keeping
        // the whole picture twice.
        std::vector<uint8_t> rows(2 * layout.rowBytes, 0), trial(5 * stride);
        for (uint32_t y = 0; y < layout.height; ++y) {
            uint8_t *current = &rows[(y % 2) * layout.rowBytes];
            // Row 0 is compared with the second buffer, still all zeros; row 1 then overwrites
            // that buffer and looks back at the first.
            const uint8_t *above = y == 0 ? &rows[layout.rowBytes] : &rows[((y + 1) % 2) * layout.rowBytes];
            row(y, current);
            FilterRow(current, above, layout.rowBytes, layout.pixelBytes, &filtered[y * stride],
                      trial.data());
        }
    }

    libdeflate_compressor *compressor = ThreadCompressor();
    std::vector<uint8_t> png;
    const size_t paletteBytes = layout.palette ? 3 * size_t(layout.palette->n_entries) : 0;
    // The largest size the compressed data can reach, so a result of 0 from the compressor is a
    // failure, not a matter of room.
    const size_t bound = libdeflate_zlib_compress_bound(compressor, filtered.size());
    // The signature, then each chunk with its 12 bytes of framing and 256 as the most tRNS can
    // hold. This covers the full room asked for IDAT, so the vector is not copied as it grows.
    png.reserve(8 + 25 + 12 + paletteBytes + 12 + 256 + 12 + bound + 12);
    static constexpr uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    png.insert(png.end(), std::begin(signature), std::end(signature));
    PutChunk(png, "IHDR", 13, [&](uint8_t *out) {
        PutBig32(out, layout.width);
        PutBig32(out + 4, layout.height);
        out[8] = layout.bitDepth, out[9] = layout.colourType;
        out[10] = out[11] = out[12] = 0; // deflate, adaptive filters, no interlace
        return size_t(13);
    });
    // PNG wants PLTE before tRNS and both before IDAT, so these calls cannot change places.
    if (layout.palette)
        PutChunk(png, "PLTE", paletteBytes, [&](uint8_t *out) {
            for (uint32_t i = 0; i < layout.palette->n_entries; ++i, out += 3)
                out[0] = layout.palette->entries[i].red, out[1] = layout.palette->entries[i].green,
                out[2] = layout.palette->entries[i].blue;
            return paletteBytes;
        });
    if (layout.clearEntry >= 0)
        // Entries up to the see-through one; those after it are opaque.
        PutChunk(png, "tRNS", size_t(layout.clearEntry) + 1, [&](uint8_t *out) {
            std::memset(out, 255, size_t(layout.clearEntry));
            out[layout.clearEntry] = 0;
            return size_t(layout.clearEntry) + 1;
        });
    PutChunk(png, "IDAT", bound, [&](uint8_t *out) {
        const size_t used =
            libdeflate_zlib_compress(compressor, filtered.data(), filtered.size(), out, bound);
        if (used == 0) throw InputError("cannot write " + shown + ": compression failed");
        return used;
    });
    PutChunk(png, "IEND", 0, [](uint8_t *) { return size_t(0); });

    // Opened only once the whole picture is ready: a row source or compression that fails leaves a
    // file already at `path` as it was.
    std::unique_ptr<FILE, FileClose> file(std::fopen(path.c_str(), "wb"));
    if (!file) throw InputError(WriteFailure(shown, errno));
    if (std::fwrite(png.data(), 1, png.size(), file.get()) != png.size())
        throw InputError(WriteFailure(shown, errno));
    Close(std::move(file), shown);
}

void Encode(const std::string &path, const std::string &shownAs, const PngLayout &layout,
            const RowSource &row) {
    const std::string &shown = shownAs.empty() ? path : shownAs;
    // Sides are at most 2^31 - 1 pixels (what PNG allows), so this cannot wrap in 64 bits.
    const uint64_t filteredBytes = (uint64_t(layout.rowBytes) + 1) * layout.height;
    // An RGB frame of 3840 x 2160 makes 11521 x 2160 = 24,885,360 bytes, under the 33,554,432
    // allowed, and is built whole; one of 7680 x 4320 makes 99,537,120 and is streamed.
    if (filteredBytes <= wholePictureBytes)
        EncodeWhole(path, shown, layout, row);
    else
        EncodeStreamed(path, shown, layout, row);
}

} // namespace

// Writes 8-bit RGB, the layout's default type. `row` must fill width * 3 bytes.
void WritePngRows(const std::string &path, uint32_t width, uint32_t height,
                  const std::function<void(uint32_t y, uint8_t *out)> &row, const std::string &shownAs) {
    PngLayout layout;
    layout.width = width;
    layout.height = height;
    layout.rowBytes = size_t(width) * 3;
    layout.palette = nullptr;
    Encode(path, shownAs, layout, row);
}

void WriteIndexedPngRows(const std::string &path, uint32_t width, uint32_t height,
                         std::span<const std::array<uint8_t, 3>> palette,
                         const std::function<void(uint32_t y, uint8_t *out)> &row, const std::string &shownAs,
                         int clearEntry) {
    if (palette.empty() || palette.size() > 256)
        throw InputError("cannot write " + (shownAs.empty() ? path : shownAs) +
                         ": 1 to 256 colours make a palette");
    // A caller's mistake and not bad input, hence a different exception from the one above.
    if (clearEntry >= int(palette.size()))
        throw std::invalid_argument("a see-through entry past the palette");
    uint8_t bits = 1;
    // Doubles because PNG allows only 1, 2, 4 and 8 bits for an index: 5 colours go from 1 through
    // 2 to 4 bits.
    while ((size_t(1) << bits) < palette.size())
        bits = uint8_t(bits * 2);
    spng_plte plte{};
    plte.n_entries = uint32_t(palette.size());
    for (size_t i = 0; i < plte.n_entries; ++i)
        plte.entries[i] = {palette[i][0], palette[i][1], palette[i][2], 0};
    PngLayout layout;
    layout.width = width;
    layout.height = height;
    layout.bitDepth = bits;
    layout.colourType = SPNG_COLOR_TYPE_INDEXED;
    layout.rowBytes = (size_t(width) * bits + 7) / 8;
    layout.pixelBytes = 1;
    // Points at a local, which is enough because Encode has finished writing when it returns.
    layout.palette = &plte;
    layout.clearEntry = clearEntry < 0 ? -1 : clearEntry;
    // Rows packed at `bits`, the leftmost pixel in the highest bits.
    std::vector<uint8_t> indices(bits == 8 ? 0 : width);
    const int perByte = 8 / bits;
    Encode(path, shownAs, layout, [&](uint32_t y, uint8_t *out) {
        if (bits == 8) return row(y, out);
        row(y, indices.data());
        // Packing only sets bits, and the streamed way hands over the same buffer for each row, so
        // old pixels would show through. It also zeroes the spare bits at the row's end.
        std::memset(out, 0, layout.rowBytes);
        // At 2 bits, pixel 0 is shifted left by 6 and pixel 1 by 4. An index must be below 1 <<
        // bits, or it would spill into its neighbour.
        for (uint32_t x = 0; x < width; ++x)
            out[x / perByte] = uint8_t(out[x / perByte] | indices[x] << (8 - bits * (int(x) % perByte + 1)));
    });
}

// Keeps alpha as given. `rgba` must hold width * height * 4 bytes, rows top first without padding,
// since each row is copied from its computed offset unchecked.
void WriteRgbaPng(const std::string &path, int width, int height, std::span<const uint8_t> rgba,
                  const std::string &shownAs) {
    PngLayout layout;
    layout.width = uint32_t(width);
    layout.height = uint32_t(height);
    layout.colourType = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    layout.rowBytes = size_t(width) * 4;
    layout.pixelBytes = 4;
    layout.palette = nullptr;
    Encode(path, shownAs, layout, [&](uint32_t y, uint8_t *out) {
        std::memcpy(out, rgba.data() + layout.rowBytes * y, layout.rowBytes);
    });
}

// Copies the first three bytes of each pixel and drops alpha, so a see-through pixel is written
// with whatever colour it holds.
void WritePng(const std::string &path, const Image &image, const std::string &shownAs) {
    WritePngRows(
        path, uint32_t(image.width), uint32_t(image.height),
        [&image](uint32_t y, uint8_t *out) {
            for (int x = 0; x < image.width; ++x)
                std::memcpy(out + 3 * x, image.At(x, int(y)), 3);
        },
        shownAs);
}

// `indices` has one byte a pixel and width * height of them; WriteIndexedPngRows packs them
// tighter when the palette has 16 colours or fewer.
void WriteIndexedPng(const std::string &path, int width, int height, std::span<const uint8_t> indices,
                     std::span<const std::array<uint8_t, 3>> palette, const std::string &shownAs) {
    WriteIndexedPngRows(
        path, uint32_t(width), uint32_t(height), palette,
        [&](uint32_t y, uint8_t *out) {
            std::memcpy(out, &indices[size_t(y) * size_t(width)], size_t(width));
        },
        shownAs);
}

} // namespace vornfilm::cli
