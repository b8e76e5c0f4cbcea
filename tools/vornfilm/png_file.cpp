/*
 * Reads PNG pictures into RGBA images and writes them as RGB or palette pictures through libspng.
 * The whole-picture writers wrap their pixels in a row callback and pass it to the row writers,
 * which fill in the header and hand over to Encode. Encode alone opens, compresses and closes an
 * output file. Errors name `shownAs` when it is not empty, so a caller can write to one path and
 * report another.
 */
#include "png_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <spng.h>

#include "limits.hpp"
#include "media_error.hpp"
#include "output_file.hpp"

namespace vornfilm::cli {
namespace {

struct SpngFree {
    void operator()(spng_ctx *ctx) const { spng_ctx_free(ctx); }
};
// unique_ptr calls its deleter only for a non-null pointer, so a failed fopen never reaches
// fclose.
struct FileClose {
    void operator()(FILE *f) const { std::fclose(f); }
};

} // namespace

Image ReadPng(const std::string &path) {
    std::unique_ptr<FILE, FileClose> file(std::fopen(path.c_str(), "rb"));
    if (!file) throw InputError(path + ": " + std::strerror(errno));
    // Declared after the file, so it is freed first, while the file it reads from is still open.
    std::unique_ptr<spng_ctx, SpngFree> ctx(spng_ctx_new(0));
    if (!ctx) throw std::bad_alloc();
    // Pictures bigger than this are not animation frames.
    spng_set_image_limits(ctx.get(), 1u << 14, 1u << 14);
    // A wrong checksum fails the read, in optional chunks as well as in the critical ones.
    spng_set_crc_action(ctx.get(), SPNG_CRC_ERROR, SPNG_CRC_ERROR);
    // From here `status` keeps the first error: each later step runs only while it is 0, and one
    // test below reports it.
    int status = spng_set_png_file(ctx.get(), file.get());
    size_t size = 0;
    if (status == 0) status = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size);
    spng_ihdr header{};
    if (status == 0) status = spng_get_ihdr(ctx.get(), &header);
    if (status != 0) throw InputError(path + ": not a PNG picture (" + spng_strerror(status) + ")");
    // Works from the header alone, before the Image below takes memory for the pixels.
    CheckPicturePixels(path, header.width, header.height);
    Image image(int(header.width), int(header.height));
    // SPNG_DECODE_TRNS turns a tRNS chunk's transparency into alpha; without it such pixels would
    // come out opaque.
    status =
        spng_decode_image(ctx.get(), image.rgba.data(), image.rgba.size(), SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
    if (status != 0) throw InputError(path + ": damaged PNG picture (" + spng_strerror(status) + ")");
    return image;
}

namespace {

// Encodes rows as they come (`row(y, out)` fills the packed row y) and closes
// the file; errors name `shown`.
void Encode(const std::string &path, const std::string &shown, spng_ihdr header, size_t rowBytes,
            const spng_plte *palette, const std::function<void(uint32_t y, uint8_t *out)> &row) {
    std::unique_ptr<FILE, FileClose> file(std::fopen(path.c_str(), "wb"));
    if (!file) throw InputError(WriteFailure(shown, errno));
    std::unique_ptr<spng_ctx, SpngFree> ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!ctx) throw std::bad_alloc();
    int status = spng_set_png_file(ctx.get(), file.get());
    if (status == 0) status = spng_set_ihdr(ctx.get(), &header);
    if (status == 0 && palette) status = spng_set_plte(ctx.get(), const_cast<spng_plte *>(palette));
    // With no pixel buffer this only starts the encoding; the rows follow one at a time, and
    // FINALIZE has the end of the PNG written after the last one.
    if (status == 0)
        status = spng_encode_image(ctx.get(), nullptr, 0, SPNG_FMT_PNG,
                                   SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);
    // One buffer serves every row, so `row` must fill all of it, or bytes of the row before stay
    // in.
    std::vector<uint8_t> bytes(rowBytes);
    for (uint32_t y = 0; status == 0 && y < header.height; ++y) {
        row(y, bytes.data());
        status = spng_encode_row(ctx.get(), bytes.data(), bytes.size());
    }
    // The last row ends the image.
    if (status == SPNG_EOI) status = 0;
    if (status == SPNG_IO_ERROR) throw InputError(WriteFailure(shown, errno));
    if (status != 0) throw InputError("cannot write " + shown + ": " + spng_strerror(status));
    // Taken from the unique_ptr because its deleter drops fclose's result, and buffered bytes may
    // fail to reach a full disk only at the flush or the close.
    FILE *raw = file.release();
    if (std::fflush(raw) != 0 || std::ferror(raw)) {
        // Saved first, since fclose may change errno.
        const int error = errno;
        std::fclose(raw);
        throw InputError(WriteFailure(shown, error));
    }
    if (std::fclose(raw) != 0) throw InputError(WriteFailure(shown, errno));
}

} // namespace

void WritePngRows(const std::string &path, uint32_t width, uint32_t height,
                  const std::function<void(uint32_t y, uint8_t *out)> &row, const std::string &shownAs) {
    spng_ihdr header{};
    header.width = width;
    header.height = height;
    header.bit_depth = 8;
    header.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    // Three bytes a pixel without padding: a row 100 pixels wide is 300 bytes.
    Encode(path, shownAs.empty() ? path : shownAs, header, size_t(width) * 3, nullptr, row);
}

void WriteIndexedPngRows(const std::string &path, uint32_t width, uint32_t height,
                         std::span<const std::array<uint8_t, 3>> palette,
                         const std::function<void(uint32_t y, uint8_t *out)> &row,
                         const std::string &shownAs) {
    // PNG allows palette indices of 1, 2, 4 or 8 bits, hence the doubling: 5 colours go past 1 and
    // 2 and stop at 4 bits, which has room for 16.
    uint8_t bits = 1;
    while ((size_t(1) << bits) < palette.size())
        bits = uint8_t(bits * 2);
    spng_plte plte{};
    plte.n_entries = uint32_t(std::min<size_t>(palette.size(), 256));
    for (size_t i = 0; i < plte.n_entries; ++i)
        plte.entries[i] = {palette[i][0], palette[i][1], palette[i][2], 0};
    spng_ihdr header{};
    header.width = width;
    header.height = height;
    header.bit_depth = bits;
    header.color_type = SPNG_COLOR_TYPE_INDEXED;
    // Rows packed at `bits`, the leftmost pixel in the highest bits.
    std::vector<uint8_t> indices(width);
    const int perByte = 8 / bits;
    Encode(path, shownAs.empty() ? path : shownAs, header, (size_t(width) * bits + 7) / 8, &plte,
           [&](uint32_t y, uint8_t *out) {
               // At 8 bits a pixel is already a whole byte, so the caller's row goes straight into
               // the output.
               if (bits == 8) return row(y, out);
               row(y, indices.data());
               // The pixels are ORed in below, and the buffer still holds the previous row.
               std::memset(out, 0, (size_t(width) * bits + 7) / 8);
               // At 2 bits, pixel 5 goes into byte 1 as its second pixel, shifted left by 8 - 2 *
               // 2 = 4. An index must fit in `bits`, or it spills into the pixel to its left.
               for (uint32_t x = 0; x < width; ++x)
                   out[x / perByte] =
                       uint8_t(out[x / perByte] | indices[x] << (8 - bits * (int(x) % perByte + 1)));
           });
}

void WritePng(const std::string &path, const Image &image, const std::string &shownAs) {
    WritePngRows(
        path, uint32_t(image.width), uint32_t(image.height),
        [&image](uint32_t y, uint8_t *out) {
            // Copies three of each pixel's four bytes, which leaves the alpha out.
            for (int x = 0; x < image.width; ++x)
                std::memcpy(out + 3 * x, image.At(x, int(y)), 3);
        },
        shownAs);
}

void WriteIndexedPng(const std::string &path, int width, int height, std::span<const uint8_t> indices,
                     std::span<const std::array<uint8_t, 3>> palette, const std::string &shownAs) {
    WriteIndexedPngRows(
        path, uint32_t(width), uint32_t(height), palette,
        [&](uint32_t y, uint8_t *out) {
            // The indices lie row after row without padding, one byte each whatever the packing:
            // at width 4, row 2 starts at index 8.
            std::memcpy(out, &indices[size_t(y) * size_t(width)], size_t(width));
        },
        shownAs);
}

} // namespace vornfilm::cli
