// Animated GIF files through the Windows Imaging Component. Reading takes
// each frame's pixels, palette and placement from WIC and composes them as
// a viewer does. Writing has WIC encode each frame's picture (palette and
// compressed pixels) as a GIF of its own; this file lifts the image out of
// it and writes the animation's own blocks around it (screen, loop, frame
// delays), which WIC's encoder does not write everywhere (wine's lacks
// metadata writers), so every system gives the same file.
#include "formats/gif_file.hpp"
#include "host/host_rules.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/limits.hpp"
#include "host/media_error.hpp"
#include "host/quantise.hpp"
#include "system/file_path.hpp"
#include "system/output_file.hpp"
#include "win32/wic.hpp"

namespace vornfilm::cli {
namespace {

using win32::Check;
using win32::Com;
using win32::Wic;

// A number from a metadata reader, or `fallback` when it has none.
UINT Metadata(IWICMetadataQueryReader *reader, const wchar_t *name, UINT fallback) {
    // A picture without metadata gives no reader, and every field then takes its fallback.
    if (!reader) return fallback;
    PROPVARIANT value;
    PropVariantInit(&value);
    UINT out = fallback;
    if (SUCCEEDED(reader->GetMetadataByName(name, &value))) {
        // WIC gives each field in its own width: a byte for the disposal, 16 bits for the delay, a
        // boolean for the transparency flag. A value of any other type leaves the fallback.
        if (value.vt == VT_UI1) out = value.bVal;
        if (value.vt == VT_UI2) out = value.uiVal;
        if (value.vt == VT_UI4) out = value.ulVal;
        if (value.vt == VT_BOOL) out = value.boolVal ? 1 : 0;
    }
    PropVariantClear(&value);
    return out;
}

struct Placement {
    int left, top, width, height;
};

void ClearRect(Image &canvas, const Placement &at) {
    // Clipped to the canvas, since a frame may reach past it: on a canvas 10 wide, a frame at left
    // 8 and 5 wide clears columns 8 and 9. Four zero bytes make a pixel transparent.
    for (int y = std::max(0, at.top); y < std::min(canvas.height, at.top + at.height); ++y)
        for (int x = std::max(0, at.left); x < std::min(canvas.width, at.left + at.width); ++x)
            std::memset(canvas.At(x, y), 0, 4);
}

// The bytes of a GIF being taken apart; false once a read would pass the end.
struct GifBytes {
    const std::vector<uint8_t> &bytes;
    size_t at = 0;
    bool Take(size_t n) {
        // Compared with what remains rather than as at + n, which could wrap. As at never passes
        // the end, the subtraction cannot go below zero.
        if (n > bytes.size() - at) return false;
        at += n;
        return true;
    }
    // Data sub-blocks up to and including the empty one.
    bool SkipSubBlocks() {
        for (;;) {
            if (at >= bytes.size()) return false;
            // A length byte and then that many bytes: 3, a, b, c, 0 moves on by five and ends
            // there. Data that stops before the empty block gives false.
            const size_t length = bytes[at];
            if (!Take(1 + length)) return false;
            if (length == 0) return true;
        }
    }
};

// The image block of a one-picture GIF (descriptor, colour table, compressed
// pixels), with the colour table made local when the encoder wrote it as the
// global one. Empty when the GIF is not as expected.
std::vector<uint8_t> ImageBlock(const std::vector<uint8_t> &gif) {
    GifBytes in{gif};
    // Six bytes of signature and seven of screen descriptor; the flags at offset 10 tell whether a
    // global colour table follows.
    if (!in.Take(13)) return {};
    const uint8_t screenFlags = gif[10];
    // The low three bits n stand for 2^(n+1) colours of three bytes each: 7 gives 256 colours, 768
    // bytes.
    const size_t globalTable = screenFlags & 0x80 ? 3u << ((screenFlags & 7) + 1) : 0;
    const size_t globalAt = in.at;
    if (!in.Take(globalTable)) return {};
    while (in.at < gif.size()) {
        const uint8_t introducer = gif[in.at];
        // Extensions are passed over, the encoder's own graphic control among them, because
        // WriteFrame puts one with the right delay before the block.
        if (introducer == 0x21) {
            if (!in.Take(2) || !in.SkipSubBlocks()) return {};
            continue;
        }
        if (introducer != 0x2C) return {};
        const size_t start = in.at;
        if (!in.Take(10)) return {};
        const uint8_t imageFlags = gif[start + 9];
        const size_t localTable = imageFlags & 0x80 ? 3u << ((imageFlags & 7) + 1) : 0;
        if (!in.Take(localTable)) return {};
        const size_t data = in.at;
        // One byte of starting code size, then the compressed pixels in sub-blocks. They are
        // copied unchanged, so the table written in front must keep its order and size.
        if (!in.Take(1) || !in.SkipSubBlocks()) return {};
        std::vector<uint8_t> block(gif.begin() + std::ptrdiff_t(start),
                                   gif.begin() + std::ptrdiff_t(start + 10));
        if (localTable == 0) {
            if (globalTable == 0) return {};
            // Keeps the interlace bit, since the rows are stored in that order, sets the local
            // table bit and takes the size from the global table. Screen flags 0xF7 with image
            // flags 0 give 0x87.
            block[9] = uint8_t((imageFlags & 0x40) | 0x80 | (screenFlags & 7));
            block.insert(block.end(), gif.begin() + std::ptrdiff_t(globalAt),
                         gif.begin() + std::ptrdiff_t(globalAt + globalTable));
        } else {
            block.insert(block.end(), gif.begin() + std::ptrdiff_t(start + 10),
                         gif.begin() + std::ptrdiff_t(data));
        }
        block.insert(block.end(), gif.begin() + std::ptrdiff_t(data), gif.begin() + std::ptrdiff_t(in.at));
        return block;
    }
    return {};
}

// One picture, encoded by WIC as an 8-bit indexed GIF in memory.
std::vector<uint8_t> EncodeWithWic(const Image &image, const std::vector<Rgb> &palette,
                                   const std::vector<uint8_t> &indices, const std::string &context) {
    Com<IStream> memory;
    // TRUE frees the memory together with the stream, so the bytes have to be copied out before
    // this function returns.
    Check(CreateStreamOnHGlobal(nullptr, TRUE, memory.Out()), context);
    Com<IWICBitmapEncoder> encoder;
    Check(Wic().CreateEncoder(GUID_ContainerFormatGif, nullptr, encoder.Out()), context);
    Check(encoder->Initialize(memory.Get(), WICBitmapEncoderNoCache), context);
    Com<IWICBitmapFrameEncode> frame;
    Com<IPropertyBag2> options;
    Check(encoder->CreateNewFrame(frame.Out(), options.Out()), context);
    Check(frame->Initialize(options.Get()), context);
    Check(frame->SetSize(UINT(image.width), UINT(image.height)), context);
    WICPixelFormatGUID format = GUID_WICPixelFormat8bppIndexed;
    Check(frame->SetPixelFormat(&format), context);
    // SetPixelFormat may put another format in place of the one asked for and still succeed. The
    // indices would then be read as something else, so the answer is compared.
    if (!IsEqualGUID(format, GUID_WICPixelFormat8bppIndexed))
        throw InputError(context + ": the GIF encoder takes no 8-bit indexed pictures");
    std::vector<WICColor> colours;
    // WIC colours are alpha, red, green, blue from the top byte down: 255, 128, 0 becomes
    // 0xFFFF8000.
    for (const Rgb &c : palette)
        colours.push_back(0xFF000000u | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2]);
    if (colours.empty()) colours.push_back(0xFF000000u);
    Com<IWICPalette> table;
    Check(Wic().CreatePalette(table.Out()), context);
    Check(table->InitializeCustom(colours.data(), UINT(colours.size())), context);
    Check(frame->SetPalette(table.Get()), context);
    // The row stride is the width, one byte a pixel without padding, so indices must hold width
    // times height entries.
    Check(frame->WritePixels(UINT(image.height), UINT(image.width), UINT(indices.size()),
                             const_cast<BYTE *>(indices.data())),
          context);
    // The frame has to be committed before the encoder, and the stream holds a whole GIF only
    // after both.
    Check(frame->Commit(), context);
    Check(encoder->Commit(), context);
    HGLOBAL block = nullptr;
    Check(GetHGlobalFromStream(memory.Get(), &block), context);
    // The stream's own size is used because the memory block behind it can be larger than what was
    // written.
    STATSTG stat{};
    Check(memory->Stat(&stat, STATFLAG_NONAME), context);
    const auto *bytes = static_cast<const uint8_t *>(GlobalLock(block));
    if (!bytes) throw InputError(context + ": out of memory");
    std::vector<uint8_t> out(bytes, bytes + stat.cbSize.QuadPart);
    GlobalUnlock(block);
    return out;
}

// Low byte first, as GIF stores its numbers: 300 becomes 0x2C, 0x01.
void Put16(std::vector<uint8_t> &out, int value) {
    out.push_back(uint8_t(value)), out.push_back(uint8_t(value >> 8));
}

} // namespace

struct GifFrames::State {
    std::string path;
    Com<IWICBitmapDecoder> decoder;
    UINT count = 0, next = 0;
    Image canvas, before;
    UINT disposal = 0; // of the frame on the canvas
    Placement shown{0, 0, 0, 0};
    int delay = 0;
    uint64_t decoded = 0;
};

GifFrames::GifFrames(const std::string &path) : state_(std::make_unique<State>()) {
    State &s = *state_;
    s.path = path;
    s.decoder = win32::OpenPictureDecoder(path, GUID_ContainerFormatGif, "GIF", WICDecodeMetadataCacheOnLoad);
    const std::string damaged = path + ": damaged GIF";
    Com<IWICMetadataQueryReader> screen;
    s.decoder->GetMetadataQueryReader(screen.Out());
    const int width = int(Metadata(screen.Get(), L"/logscrdesc/Width", 0));
    const int height = int(Metadata(screen.Get(), L"/logscrdesc/Height", 0));
    CheckPicturePixels(path, uint64_t(std::max(width, 0)), uint64_t(std::max(height, 0)));
    if (width <= 0 || height <= 0 || width > host::kLargestShownSide || height > host::kLargestShownSide)
        throw InputError(path + ": GIF picture size out of range");
    Check(s.decoder->GetFrameCount(&s.count), damaged);
    if (s.count == 0) throw InputError(path + ": GIF holds no pictures");
    s.canvas = Image(width, height);
}

GifFrames::~GifFrames() = default;

int GifFrames::Width() const {
    return state_->canvas.width;
}
int GifFrames::Height() const {
    return state_->canvas.height;
}
const Image &GifFrames::Canvas() const {
    return state_->canvas;
}
int GifFrames::Delay() const {
    return state_->delay;
}
int GifFrames::Plays() const {
    return 1;
}

void GifFrames::Restart() {
    State &s = *state_;
    s.next = 0;
    s.disposal = 0;
    s.decoded = 0;
    std::fill(s.canvas.rgba.begin(), s.canvas.rgba.end(), uint8_t(0));
}

bool GifFrames::Next() {
    State &s = *state_;
    Image &canvas = s.canvas;
    if (s.disposal == 2) ClearRect(canvas, s.shown);
    if (s.disposal == 3) canvas.rgba = s.before.rgba;
    s.disposal = 0;
    if (s.next >= s.count) return false;
    const UINT i = s.next++;
    const std::string damaged = s.path + ": damaged GIF";
    IWICBitmapDecoder *decoder = s.decoder.Get();
    Com<IWICBitmapFrameDecode> frame;
    Check(decoder->GetFrame(i, frame.Out()), damaged);
    Com<IWICMetadataQueryReader> reader;
    frame->GetMetadataQueryReader(reader.Out());
    const Placement at{int(Metadata(reader.Get(), L"/imgdesc/Left", 0)),
                       int(Metadata(reader.Get(), L"/imgdesc/Top", 0)), 0, 0};
    UINT w = 0, h = 0;
    Check(frame->GetSize(&w, &h), damaged);
    if (w > UINT(host::kLargestShownSide) || h > UINT(host::kLargestShownSide))
        throw InputError(damaged + " (picture size out of range)");
    const Placement place{at.left, at.top, int(w), int(h)};
    s.decoded += uint64_t(w) * uint64_t(h) + uint64_t(canvas.width) * uint64_t(canvas.height);
    CheckInputPixels(s.path, s.decoded);
    const bool transparency = Metadata(reader.Get(), L"/grctlext/TransparencyFlag", 0) != 0;
    const int transparent =
        transparency ? int(Metadata(reader.Get(), L"/grctlext/TransparentColorIndex", 0)) : -1;
    const UINT disposal = Metadata(reader.Get(), L"/grctlext/Disposal", 0);
    const int delay = int(Metadata(reader.Get(), L"/grctlext/Delay", 0));

    std::vector<uint8_t> indices(size_t(w) * size_t(h));
    Com<IWICPalette> palette;
    Check(Wic().CreatePalette(palette.Out()), damaged);
    WICPixelFormatGUID format{};
    Check(frame->GetPixelFormat(&format), damaged);
    if (!IsEqualGUID(format, GUID_WICPixelFormat8bppIndexed)) throw InputError(damaged + " (not indexed)");
    Check(frame->CopyPalette(palette.Get()), damaged);
    if (!indices.empty()) Check(frame->CopyPixels(nullptr, w, UINT(indices.size()), indices.data()), damaged);
    UINT colourCount = 0;
    Check(palette->GetColorCount(&colourCount), damaged);
    std::vector<WICColor> colours(std::max(colourCount, 1u));
    Check(palette->GetColors(colourCount, colours.data(), &colourCount), damaged);

    if (disposal == 3) s.before.rgba = canvas.rgba;
    for (int y = 0; y < place.height; ++y) {
        const int cy = place.top + y;
        if (cy < 0 || cy >= canvas.height) continue;
        for (int x = 0; x < place.width; ++x) {
            const int cx = place.left + x;
            if (cx < 0 || cx >= canvas.width) continue;
            const int index = indices[size_t(y) * w + size_t(x)];
            if (index == transparent || index >= int(colourCount)) continue;
            const WICColor c = colours[size_t(index)];
            uint8_t *p = canvas.At(cx, cy);
            p[0] = uint8_t(c >> 16), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c), p[3] = 255;
        }
    }
    s.delay = delay;
    s.disposal = disposal;
    s.shown = place;
    return true;
}

GifAnimation ReadGif(const std::string &path) {
    GifFrames frames(path);
    GifAnimation animation;
    while (frames.Next()) {
        animation.frames.push_back(frames.Canvas());
        animation.delays.push_back(frames.Delay());
    }
    animation.plays = frames.Plays();
    return animation;
}

// A frame is held until the next one differs, so equal frames become one
// frame shown for their time together, as elsewhere.
struct GifWriter::State {
    FILE *out = nullptr;
    bool failed = false;
    int errorNumber = 0;
    Image pending;
    int pendingDelay = 0;
    bool held = false;
    bool seeThrough = false; // pixels of alpha 0 are see-through
    void Write(const std::vector<uint8_t> &bytes) {
        // Nothing is written after the first failure, so errorNumber keeps the first cause and
        // callers may check once after several writes.
        if (!failed && std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size())
            failed = true, errorNumber = errno;
    }
};

namespace {

// The pending frame: its graphic control (no disposal, its delay, no
// transparent colour), then its picture as WIC encodes it. See-through
// pixels take the index past the frame's colours, and the frame, whole, is
// cleared once shown (disposal 2), so that a pixel that turns clear shows
// clear.
void WriteFrame(GifWriter::State &s, const std::string &path) {
    const std::string context = "cannot write " + path;
    Image opaque = s.pending;
    if (s.seeThrough) {
        // Clear pixels take an opaque pixel's colour, so they add none.
        const size_t pixels = opaque.rgba.size() / 4;
        size_t first = 0;
        while (first < pixels && opaque.rgba[first * 4 + 3] == 0)
            ++first;
        for (size_t i = 0; i < pixels; ++i)
            if (opaque.rgba[i * 4 + 3] == 0) {
                if (first < pixels) std::memcpy(&opaque.rgba[i * 4], &opaque.rgba[first * 4], 3);
                opaque.rgba[i * 4 + 3] = 255;
            }
    }
    std::vector<Rgb> palette = BuildPalette(std::span(&opaque, 1), s.seeThrough ? 255 : 256);
    std::vector<uint8_t> indices = MapToPalette(opaque, palette);
    const int key = s.seeThrough ? int(palette.size()) : -1;
    if (s.seeThrough) {
        for (size_t i = 0; i < indices.size(); ++i)
            if (s.pending.rgba[i * 4 + 3] == 0) indices[i] = uint8_t(key);
        palette.push_back(Rgb{0, 0, 0});
    }
    const std::vector<uint8_t> block = ImageBlock(EncodeWithWic(opaque, palette, indices, context));
    if (block.empty()) throw InputError(context + ": the GIF encoder gave an unexpected file");
    std::vector<uint8_t> control = {0x21, 0xF9, 4, uint8_t(key >= 0 ? 2 << 2 | 1 : 0x04)};
    Put16(control, std::clamp(s.pendingDelay, 0, 0xFFFF));
    control.insert(control.end(), {uint8_t(key >= 0 ? key : 0), 0});
    s.Write(control);
    s.Write(block);
    if (s.failed) throw InputError(WriteFailure(path, s.errorNumber));
}

} // namespace

GifWriter::GifWriter(const std::string &path, int width, int height, int plays, int /*colours*/,
                     const std::string &shownAs, bool seeThrough)
    : state_(std::make_unique<State>()), path_(shownAs.empty() ? path : shownAs) {
    state_->seeThrough = seeThrough;
    state_->out = OpenFile(path, "wb");
    if (!state_->out) throw InputError(WriteFailure(path_, errno));
    // GIF89a, the logical screen, no global colour table (each frame has its own).
    std::vector<uint8_t> head = {'G', 'I', 'F', '8', '9', 'a'};
    Put16(head, width), Put16(head, height);
    head.insert(head.end(), {0x70, 0, 0}); // 8 bits of colour resolution
    if (plays != 1) {
        // Plays once more than it repeats; 0 repeats for ever.
        const int repeats = plays == 0 ? 0 : std::min(plays - 1, 65535);
        const uint8_t netscape[] = {0x21, 0xFF, 11,  'N', 'E', 'T', 'S', 'C',
                                    'A',  'P',  'E', '2', '.', '0', 3,   1};
        head.insert(head.end(), std::begin(netscape), std::end(netscape));
        Put16(head, repeats);
        head.push_back(0);
    }
    state_->Write(head);
    if (state_->failed) throw InputError(WriteFailure(path_, state_->errorNumber));
}

// Without Finish the file is only closed: the held frame and the end mark are not written.
GifWriter::~GifWriter() {
    if (state_ && state_->out) std::fclose(state_->out);
}

void GifWriter::AddFrame(const Image &image, int delayCentiseconds) {
    State &s = *state_;
    // Equal frames with delays 4 and 4 become one of 8. The delay field has 16 bits, so 65530 and
    // 10 would not fit, and the picture is then written again as a frame of its own.
    if (s.held && image == s.pending && s.pendingDelay + delayCentiseconds <= 0xFFFF) {
        s.pendingDelay += delayCentiseconds;
        return;
    }
    if (s.held) WriteFrame(s, path_);
    s.pending = image;
    s.pendingDelay = delayCentiseconds;
    s.held = true;
}

// WIC finds each frame's palette itself: indices go to it as colours.
void GifWriter::AddFrame(const IndexedImage &image, int delayCentiseconds) {
    Image colours(image.width, image.height);
    for (size_t i = 0; i < image.indices.size() && i < size_t(image.width) * size_t(image.height); ++i) {
        const auto &c = image.colours[image.indices[i]];
        uint8_t *p = colours.rgba.data() + 4 * i;
        p[0] = c[0], p[1] = c[1], p[2] = c[2], p[3] = 255;
    }
    AddFrame(colours, delayCentiseconds);
}

// Called once, after the last AddFrame: that frame is still held and reaches the file only here,
// followed by the end mark.
void GifWriter::Finish() {
    State &s = *state_;
    if (s.held) WriteFrame(s, path_);
    s.held = false;
    s.Write({0x3B});
    FILE *out = s.out;
    // Cleared before closing, so the destructor does not close the file a second time when an
    // error is thrown below.
    s.out = nullptr;
    // Closing flushes what stdio still buffers, so a full disk may show only now. An earlier write
    // error is reported in preference, as it is the first cause.
    const bool closed = std::fclose(out) == 0;
    if (s.failed || !closed) throw InputError(WriteFailure(path_, s.failed ? s.errorNumber : errno));
}

} // namespace vornfilm::cli
