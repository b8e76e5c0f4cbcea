#include "png_file.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include <spng.h>

#include "limits.hpp"
#include "media_error.hpp"

namespace vornfilm::cli {
namespace {

struct SpngFree {
    void operator()(spng_ctx *ctx) const { spng_ctx_free(ctx); }
};
struct FileClose {
    void operator()(FILE *f) const { std::fclose(f); }
};

} // namespace

Image ReadPng(const std::string &path) {
    std::unique_ptr<FILE, FileClose> file(std::fopen(path.c_str(), "rb"));
    if (!file) throw InputError(path + ": " + std::strerror(errno));
    std::unique_ptr<spng_ctx, SpngFree> ctx(spng_ctx_new(0));
    if (!ctx) throw std::bad_alloc();
    // Pictures bigger than this are not animation frames.
    spng_set_image_limits(ctx.get(), 1u << 14, 1u << 14);
    spng_set_crc_action(ctx.get(), SPNG_CRC_ERROR, SPNG_CRC_ERROR);
    int status = spng_set_png_file(ctx.get(), file.get());
    size_t size = 0;
    if (status == 0) status = spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size);
    spng_ihdr header{};
    if (status == 0) status = spng_get_ihdr(ctx.get(), &header);
    if (status != 0) throw InputError(path + ": not a PNG picture (" + spng_strerror(status) + ")");
    CheckPicturePixels(path, header.width, header.height);
    Image image(int(header.width), int(header.height));
    status =
        spng_decode_image(ctx.get(), image.rgba.data(), image.rgba.size(), SPNG_FMT_RGBA8, SPNG_DECODE_TRNS);
    if (status != 0) throw InputError(path + ": damaged PNG picture (" + spng_strerror(status) + ")");
    return image;
}

void WritePngRows(const std::string &path, uint32_t width, uint32_t height,
                  const std::function<void(uint32_t y, uint8_t *out)> &row) {
    std::unique_ptr<FILE, FileClose> file(std::fopen(path.c_str(), "wb"));
    if (!file) throw InputError("cannot write " + path + ": " + std::strerror(errno));
    std::unique_ptr<spng_ctx, SpngFree> ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!ctx) throw std::bad_alloc();
    spng_ihdr header{};
    header.width = width;
    header.height = height;
    header.bit_depth = 8;
    header.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    int status = spng_set_png_file(ctx.get(), file.get());
    if (status == 0) status = spng_set_ihdr(ctx.get(), &header);
    if (status == 0)
        status = spng_encode_image(ctx.get(), nullptr, 0, SPNG_FMT_PNG,
                                   SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE);
    std::vector<uint8_t> rgb(size_t(width) * 3);
    for (uint32_t y = 0; status == 0 && y < height; ++y) {
        row(y, rgb.data());
        status = spng_encode_row(ctx.get(), rgb.data(), rgb.size());
    }
    // The last row ends the image.
    if (status == SPNG_EOI) status = 0;
    if (status != 0) throw InputError("cannot write " + path + ": " + spng_strerror(status));
    FILE *raw = file.release();
    if (std::fclose(raw) != 0) throw InputError("cannot write " + path + ": " + std::strerror(errno));
}

void WritePng(const std::string &path, const Image &image) {
    WritePngRows(path, uint32_t(image.width), uint32_t(image.height), [&image](uint32_t y, uint8_t *out) {
        for (int x = 0; x < image.width; ++x)
            std::memcpy(out + 3 * x, image.At(x, int(y)), 3);
    });
}

} // namespace vornfilm::cli
