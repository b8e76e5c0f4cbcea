// PNG pictures through the Windows Imaging Component. Pictures are written
// a band of rows at a time, so none is held whole.
#include "formats/png_file.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "host/limits.hpp"
#include "host/media_error.hpp"
#include "system/output_file.hpp"
#include "win32/wic.hpp"

namespace vornfilm::cli {
namespace {

using win32::Check;
using win32::Com;
using win32::Wic;

// An open PNG encoder with one frame of the given size and pixel format.
struct PngEncoder {
    // Opens the message of each failed call below, naming shownAs when it is given and otherwise
    // the path really written to.
    std::string shown;
    // Members are destroyed in reverse order, so the frame is released before its encoder and the
    // encoder before the stream.
    Com<IWICStream> stream;
    Com<IWICBitmapEncoder> encoder;
    Com<IWICBitmapFrameEncode> frame;

    // Takes the file as far as being ready for rows. WIC wants this order: stream, encoder, frame,
    // then size and pixel format, then the palette, all before the first WritePixels. After
    // construction the caller sends the rows through Rows and ends with Finish.
    PngEncoder(const std::string &path, const std::string &shownAs, uint32_t width, uint32_t height,
               const GUID &format, std::span<const std::array<uint8_t, 3>> palette, int clearEntry = -1)
        : shown("cannot write " + (shownAs.empty() ? path : shownAs)) {
        Check(Wic().CreateStream(stream.Out()), shown);
        Check(stream->InitializeFromFilename(win32::Wide(path).c_str(), GENERIC_WRITE), shown);
        Check(Wic().CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.Out()), shown);
        Check(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache), shown);
        Com<IPropertyBag2> options;
        Check(encoder->CreateNewFrame(frame.Out(), options.Out()), shown);
        Check(frame->Initialize(options.Get()), shown);
        Check(frame->SetSize(width, height), shown);
        // SetPixelFormat may replace its argument with the nearest format the encoder supports and
        // still succeed. Comparing the copy afterwards catches that; otherwise rows would be
        // written in a layout the encoder does not expect.
        WICPixelFormatGUID chosen = format;
        Check(frame->SetPixelFormat(&chosen), shown);
        if (!IsEqualGUID(chosen, format))
            throw InputError(shown + ": the PNG encoder does not take this pixel format");
        if (!palette.empty()) {
            std::vector<WICColor> colours;
            // A WICColor holds alpha, red, green and blue from the top byte down, so {255, 128, 0}
            // becomes 0xFFFF8000, fully opaque.
            for (const auto &c : palette)
                colours.push_back(0xFF000000u | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2]);
            // An entry of alpha 0 is written as the tRNS chunk.
            if (clearEntry >= 0) colours[size_t(clearEntry)] &= 0x00FFFFFFu;
            Com<IWICPalette> table;
            Check(Wic().CreatePalette(table.Out()), shown);
            Check(table->InitializeCustom(colours.data(), UINT(colours.size())), shown);
            Check(frame->SetPalette(table.Get()), shown);
        }
    }
    // WIC puts each call's rows directly below those already written, so bands must come from top
    // to bottom without gaps.
    void Rows(UINT count, UINT stride, std::vector<uint8_t> &band) {
        Check(frame->WritePixels(count, stride, UINT(band.size()), band.data()), shown);
    }
    // Commits from the inside out: the frame must be closed before the encoder, and the encoder
    // before the stream. Destruction only releases the objects, so this has to be called once all
    // rows are in.
    void Finish() {
        Check(frame->Commit(), shown);
        Check(encoder->Commit(), shown);
        Check(stream->Commit(STGC_DEFAULT), shown);
    }
};

// Rows into the encoder in bands of about 1 MB; `fill(y, out)` makes row y
// in the encoder's layout, `stride` bytes apart.
void WriteBands(PngEncoder &png, uint32_t height, UINT stride,
                const std::function<void(uint32_t, uint8_t *)> &fill) {
    // A 1920-pixel RGB row has a stride of 5760, giving 1048576 / 5760 = 182 rows a band; 1080
    // rows then take five full bands and one of 170. The inner max avoids dividing by zero, the
    // outer one keeps the loop advancing when a row is longer than a band.
    const uint32_t band = std::max<uint32_t>(1, uint32_t((1u << 20) / std::max<UINT>(stride, 1)));
    std::vector<uint8_t> rows;
    for (uint32_t y = 0; y < height; y += band) {
        const uint32_t count = std::min(band, height - y);
        // Clears the whole band each time, so padding at the row ends is zero and nothing of the
        // previous band remains. It also shrinks the buffer for a shorter last band, whose size
        // Rows passes on.
        rows.assign(size_t(stride) * count, 0);
        for (uint32_t i = 0; i < count; ++i)
            fill(y + i, &rows[size_t(i) * stride]);
        png.Rows(count, stride, rows);
    }
    png.Finish();
}

} // namespace

// Decodes the first frame, has WIC convert it to 32-bit BGRA whatever its own format, and reorders
// the bytes in place. Unlike writing, this holds the whole picture in memory.
Image ReadPng(const std::string &path) {
    Com<IWICBitmapDecoder> decoder =
        win32::OpenPictureDecoder(path, GUID_ContainerFormatPng, "PNG", WICDecodeMetadataCacheOnDemand);
    Com<IWICBitmapFrameDecode> frame;
    Check(decoder->GetFrame(0, frame.Out()), path + ": damaged PNG picture");
    UINT width = 0, height = 0;
    Check(frame->GetSize(&width, &height), path + ": damaged PNG picture");
    // The size comes from the file and decides how much is allocated, so it is checked before the
    // Image is made.
    if (width == 0 || height == 0) throw InputError(path + ": not a PNG picture (no pixels)");
    CheckPicturePixels(path, width, height);
    // Straight (not premultiplied) alpha, blue first; swapped to RGBA below.
    Com<IWICFormatConverter> converter;
    Check(Wic().CreateFormatConverter(converter.Out()), path);
    // The target has no palette, hence the null palette and the custom type.
    Check(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr,
                                0.0, WICBitmapPaletteTypeCustom),
          path + ": damaged PNG picture");
    Image image{int(width), int(height)};
    // A null rectangle means the whole picture; rows are packed at four bytes a pixel without
    // padding.
    Check(converter->CopyPixels(nullptr, width * 4, UINT(image.rgba.size()), image.rgba.data()),
          path + ": damaged PNG picture");
    // Exchanges the first and third byte of each pixel: 10, 20, 30, 255 becomes 30, 20, 10, 255.
    for (size_t i = 0; i < image.rgba.size(); i += 4)
        std::swap(image.rgba[i], image.rgba[i + 2]);
    return image;
}

// Calls `row` once for each row, from the top down; it writes width * 3 bytes, red first, straight
// into the band buffer.
void WritePngRows(const std::string &path, uint32_t width, uint32_t height,
                  const std::function<void(uint32_t y, uint8_t *out)> &row, const std::string &shownAs) {
    // 8-bit RGB, as frames are opaque; WIC lays it out blue first.
    PngEncoder png(path, shownAs, width, height, GUID_WICPixelFormat24bppBGR, {});
    // Rounds the row up to a multiple of four bytes: 5 pixels need 15 bytes and get 16.
    const UINT stride = (width * 3 + 3) & ~3u;
    WriteBands(png, height, stride, [&](uint32_t y, uint8_t *out) {
        row(y, out);
        for (uint32_t x = 0; x < width; ++x)
            std::swap(out[x * 3], out[x * 3 + 2]);
    });
}

// Here `row` writes one palette index a pixel, which goes to the encoder unchanged. A negative
// clearEntry leaves every colour opaque.
void WriteIndexedPngRows(const std::string &path, uint32_t width, uint32_t height,
                         std::span<const std::array<uint8_t, 3>> palette,
                         const std::function<void(uint32_t y, uint8_t *out)> &row, const std::string &shownAs,
                         int clearEntry) {
    // An index is one byte, so it reaches 256 entries at most. This check and the next come before
    // PngEncoder opens the file for writing, so a refused call does not touch it.
    if (palette.empty() || palette.size() > 256)
        throw InputError("cannot write " + (shownAs.empty() ? path : shownAs) +
                         ": 1 to 256 colours make a palette");
    // PngEncoder uses clearEntry as a subscript into the colours, so it must be below the
    // palette's size.
    if (clearEntry >= int(palette.size()))
        throw std::invalid_argument("a see-through entry past the palette");
    // Eight bits an index: WIC's encoders take that everywhere.
    PngEncoder png(path, shownAs, width, height, GUID_WICPixelFormat8bppIndexed, palette, clearEntry);
    WriteBands(png, height, (width + 3) & ~3u, row);
}

void WritePng(const std::string &path, const Image &image, const std::string &shownAs) {
    WritePngRows(
        path, uint32_t(image.width), uint32_t(image.height),
        [&](uint32_t y, uint8_t *out) {
            // Copies the first three bytes of each pixel, which drops the alpha.
            for (int x = 0; x < image.width; ++x)
                std::memcpy(out + size_t(x) * 3, image.At(x, int(y)), 3);
        },
        shownAs);
}

void WriteIndexedPng(const std::string &path, int width, int height, std::span<const uint8_t> indices,
                     std::span<const std::array<uint8_t, 3>> palette, const std::string &shownAs) {
    WriteIndexedPngRows(
        path, uint32_t(width), uint32_t(height), palette,
        [&](uint32_t y, uint8_t *out) {
            // The indices are packed without padding, so at a width of 5 row 2 starts at index 10;
            // the span must hold width * height of them.
            std::memcpy(out, &indices[size_t(y) * size_t(width)], size_t(width));
        },
        shownAs);
}

} // namespace vornfilm::cli
