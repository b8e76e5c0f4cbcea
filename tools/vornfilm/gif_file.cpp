#include "gif_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <gif_lib.h>

#include "colour_index.hpp"
#include "limits.hpp"
#include "media_error.hpp"
#include "output_file.hpp"
#include "quantise.hpp"

namespace vornfilm::cli {
namespace {

std::string GifMessage(int error) {
    const char *text = GifErrorString(error);
    return text ? text : "unknown GIF error";
}

struct GifReader {
    GifFileType *gif = nullptr;
    ~GifReader() {
        int error = 0;
        if (gif) DGifCloseFile(gif, &error);
    }
};

// Paints one stored image onto the canvas, clipped to it.
void Paint(Image &canvas, const GifFileType *gif, const SavedImage &saved, int transparent) {
    const GifImageDesc &desc = saved.ImageDesc;
    const ColorMapObject *map = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
    if (!map || !saved.RasterBits) return;
    for (int y = 0; y < desc.Height; ++y) {
        const int cy = desc.Top + y;
        if (cy < 0 || cy >= canvas.height) continue;
        for (int x = 0; x < desc.Width; ++x) {
            const int cx = desc.Left + x;
            if (cx < 0 || cx >= canvas.width) continue;
            const int index = saved.RasterBits[size_t(y) * size_t(desc.Width) + size_t(x)];
            if (index == transparent || index >= map->ColorCount) continue;
            const GifColorType &c = map->Colors[index];
            uint8_t *p = canvas.At(cx, cy);
            p[0] = c.Red, p[1] = c.Green, p[2] = c.Blue, p[3] = 255;
        }
    }
}

void ClearRect(Image &canvas, const GifImageDesc &desc) {
    for (int y = std::max(0, desc.Top); y < std::min(canvas.height, desc.Top + desc.Height); ++y)
        for (int x = std::max(0, desc.Left); x < std::min(canvas.width, desc.Left + desc.Width); ++x)
            std::memset(canvas.At(x, y), 0, 4);
}

} // namespace

GifAnimation ReadGif(const std::string &path) {
    int error = 0;
    GifReader reader;
    reader.gif = DGifOpenFileName(path.c_str(), &error);
    if (!reader.gif) throw InputError(path + ": " + GifMessage(error));
    GifFileType *gif = reader.gif;
    // The screen is known before any picture is read, and every frame is
    // painted on a canvas of its size.
    CheckPicturePixels(path, uint64_t(std::max(gif->SWidth, 0)), uint64_t(std::max(gif->SHeight, 0)));
    if (DGifSlurp(gif) != GIF_OK) throw InputError(path + ": damaged GIF (" + GifMessage(gif->Error) + ")");
    if (gif->SWidth <= 0 || gif->SHeight <= 0 || gif->SWidth > (1 << 14) || gif->SHeight > (1 << 14))
        throw InputError(path + ": GIF picture size out of range");
    if (gif->ImageCount <= 0) throw InputError(path + ": GIF holds no pictures");
    GifAnimation animation;
    Image canvas(gif->SWidth, gif->SHeight);
    for (int i = 0; i < gif->ImageCount; ++i) {
        GraphicsControlBlock control{};
        control.TransparentColor = NO_TRANSPARENT_COLOR;
        DGifSavedExtensionToGCB(gif, i, &control);
        const SavedImage &saved = gif->SavedImages[i];
        const Image before = canvas;
        Paint(canvas, gif, saved, control.TransparentColor);
        animation.frames.push_back(canvas);
        animation.delays.push_back(control.DelayTime);
        if (control.DisposalMode == DISPOSE_BACKGROUND) ClearRect(canvas, saved.ImageDesc);
        if (control.DisposalMode == DISPOSE_PREVIOUS) canvas = before;
    }
    return animation;
}

struct GifWriter::State {
    FILE *file = nullptr;
    GifFileType *gif = nullptr;
    std::vector<uint8_t> sink; // what giflib wrote and is not in the file yet
    int width = 0, height = 0;
    int tableSize = 256;
    ColourIndex colours{256};
    Image canvas;       // what a viewer shows after the frames so far
    bool any = false;   // a frame has been written
    size_t delayAt = 0; // in the sink: the last frame's delay, which an equal frame lengthens
    int delay = 0;
    std::vector<uint8_t> rect, best;
};

namespace {

int ToSink(GifFileType *gif, const GifByteType *bytes, int length) {
    auto *state = static_cast<GifWriter::State *>(gif->UserData);
    state->sink.insert(state->sink.end(), bytes, bytes + length);
    return length;
}

struct Box {
    int left = 0, top = 0, width = 0, height = 0;
};

// The smallest rectangle holding every pixel that differs; empty when none.
Box Changed(const Image &before, const Image &after) {
    int top = -1, bottom = -1, left = after.width, right = -1;
    for (int y = 0; y < after.height; ++y) {
        const uint32_t *a = reinterpret_cast<const uint32_t *>(before.At(0, y));
        const uint32_t *b = reinterpret_cast<const uint32_t *>(after.At(0, y));
        if (std::memcmp(a, b, size_t(after.width) * 4) == 0) continue;
        if (top < 0) top = y;
        bottom = y;
        int x0 = 0, x1 = after.width - 1;
        while (a[x0] == b[x0])
            ++x0;
        while (a[x1] == b[x1])
            --x1;
        left = std::min(left, x0), right = std::max(right, x1);
    }
    if (top < 0) return {};
    return {left, top, right - left + 1, bottom - top + 1};
}

} // namespace

GifWriter::GifWriter(const std::string &path, int width, int height, int plays, int colours,
                     const std::string &shownAs)
    : state_(std::make_unique<State>()), path_(shownAs.empty() ? path : shownAs) {
    State &s = *state_;
    s.width = width, s.height = height;
    s.tableSize = 2;
    while (s.tableSize < std::clamp(colours, 2, 256))
        s.tableSize *= 2;
    s.colours = ColourIndex(size_t(s.tableSize));
    s.canvas = Image(width, height);
    s.file = std::fopen(path.c_str(), "wb");
    if (!s.file) throw InputError(WriteFailure(path_, errno));
    int error = 0;
    s.gif = EGifOpen(&s, ToSink, &error);
    if (!s.gif) throw InputError("cannot write " + path_ + ": " + GifMessage(error));
    EGifSetGifVersion(s.gif, true);
    // The shared table is written now and filled in once every colour is known.
    std::vector<GifColorType> blank(size_t(s.tableSize), GifColorType{0, 0, 0});
    ColorMapObject *map = GifMakeMapObject(s.tableSize, blank.data());
    if (!map) throw std::bad_alloc();
    const int status = EGifPutScreenDesc(s.gif, width, height, 8, 0, map);
    GifFreeMapObject(map);
    if (status != GIF_OK) Fail();
    if (plays != 1) {
        static const uint8_t application[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
        // The count is of repeats after the first play; 0 repeats for ever.
        const int repeats = plays == 0 ? 0 : std::min(plays - 1, 65535);
        const uint8_t count[] = {1, uint8_t(repeats), uint8_t(repeats >> 8)};
        if (EGifPutExtensionLeader(s.gif, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
            EGifPutExtensionBlock(s.gif, sizeof application, application) != GIF_OK ||
            EGifPutExtensionBlock(s.gif, sizeof count, count) != GIF_OK ||
            EGifPutExtensionTrailer(s.gif) != GIF_OK)
            Fail();
    }
}

GifWriter::~GifWriter() {
    int error = 0;
    if (state_->gif) EGifCloseFile(state_->gif, &error);
    if (state_->file) std::fclose(state_->file);
}

void GifWriter::Fail() const {
    throw InputError("cannot write " + path_ + ": " + GifMessage(state_->gif ? state_->gif->Error : 0));
}

// Moves the sink to the file, all but its last `keep` bytes.
void GifWriter::WriteOut(size_t keep) {
    State &s = *state_;
    const size_t out = s.sink.size() - std::min(keep, s.sink.size());
    if (out == 0) return;
    if (std::fwrite(s.sink.data(), 1, out, s.file) != out) throw InputError(WriteFailure(path_, errno));
    s.sink.erase(s.sink.begin(), s.sink.begin() + std::ptrdiff_t(out));
    s.delayAt -= std::min(s.delayAt, out);
}

void GifWriter::AddFrame(const Image &image, int delayCentiseconds) {
    State &s = *state_;
    GifFileType *gif = s.gif;
    delayCentiseconds = std::clamp(delayCentiseconds, 0, 65535);
    Box box = s.any ? Changed(s.canvas, image) : Box{0, 0, image.width, image.height};
    if (box.width == 0 && s.delay + delayCentiseconds <= 65535) {
        // The same picture again: the frame on show stays longer.
        s.delay += delayCentiseconds;
        s.sink[s.delayAt] = uint8_t(s.delay), s.sink[s.delayAt + 1] = uint8_t(s.delay >> 8);
        return;
    }
    if (box.width == 0) box = {0, 0, 1, 1};
    WriteOut(0);

    // The rectangle's indices in the shared table when its colours fit it;
    // else a table of the frame's own.
    ColorMapObject *local = nullptr;
    int tableSize = s.tableSize;
    std::vector<uint8_t> &rect = s.rect;
    if (!s.colours.MapRegion(image, box.left, box.top, box.width, box.height, rect)) {
        const std::vector<Rgb> palette = BuildPalette(std::span(&image, 1), 256);
        const std::vector<uint8_t> indices = MapToPalette(image, palette);
        for (int y = 0; y < box.height; ++y)
            std::memcpy(&rect[size_t(y) * size_t(box.width)],
                        &indices[size_t(box.top + y) * size_t(image.width) + size_t(box.left)],
                        size_t(box.width));
        tableSize = 2;
        while (tableSize < int(palette.size()))
            tableSize *= 2;
        std::vector<GifColorType> table(size_t(tableSize), GifColorType{0, 0, 0});
        for (size_t i = 0; i < palette.size(); ++i)
            table[i] = {palette[i][0], palette[i][1], palette[i][2]};
        local = GifMakeMapObject(tableSize, table.data());
        if (!local) throw std::bad_alloc();
    }
    std::unique_ptr<ColorMapObject, void (*)(ColorMapObject *)> localOwner(local, GifFreeMapObject);
    // The viewer's colours for the rectangle's indices.
    auto colour = [&](uint8_t index) {
        return local ? local->Colors[index]
                     : GifColorType{s.colours.Palette()[index][0], s.colours.Palette()[index][1],
                                    s.colours.Palette()[index][2]};
    };
    // A transparent index: any the rectangle does not use (the table's last
    // when it can), so a full table still has one.
    int transparent = NO_TRANSPARENT_COLOR;
    if (s.any) {
        bool used[256] = {};
        for (uint8_t index : rect)
            used[index] = true;
        for (int i = tableSize - 1; i >= 0 && transparent == NO_TRANSPARENT_COLOR; --i)
            if (!used[i]) transparent = i;
    }
    std::vector<uint8_t> shown(rect); // before unchanged pixels turn transparent

    // Writes the frame into the sink; the size it took.
    auto put = [&](const std::vector<uint8_t> &pixels, int key) {
        const size_t before = s.sink.size();
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSE_DO_NOT;
        control.DelayTime = delayCentiseconds;
        control.TransparentColor = key;
        GifByteType extension[4];
        const size_t extensionSize = EGifGCBToExtension(&control, extension);
        bool ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(extensionSize), extension) == GIF_OK &&
                  EGifPutImageDesc(gif, box.left, box.top, box.width, box.height, false, local) == GIF_OK;
        for (int y = 0; ok && y < box.height; ++y)
            ok = EGifPutLine(gif, const_cast<GifPixelType *>(&pixels[size_t(y) * size_t(box.width)]),
                             box.width) == GIF_OK;
        if (!ok) Fail();
        s.delayAt = before + 4; // 0x21 0xF9 4 flags, then the delay
        return s.sink.size() - before;
    };
    // Unchanged pixels are worth trying as transparent only when there are
    // a fair number of them (an eighth of the rectangle): else they hardly
    // lengthen a run, and the second encoding would cost time for nothing.
    size_t unchanged = 0;
    if (transparent != NO_TRANSPARENT_COLOR)
        for (int y = 0; y < box.height; ++y) {
            const uint32_t *was = reinterpret_cast<const uint32_t *>(s.canvas.At(box.left, box.top + y));
            const uint32_t *now = reinterpret_cast<const uint32_t *>(image.At(box.left, box.top + y));
            for (int x = 0; x < box.width; ++x)
                unchanged += was[x] == now[x];
        }
    if (unchanged * 8 < rect.size()) transparent = NO_TRANSPARENT_COLOR;
    const size_t plain = put(rect, NO_TRANSPARENT_COLOR);
    if (transparent != NO_TRANSPARENT_COLOR) {
        // Pixels the viewer already shows may be left transparent, which
        // gives longer runs when little moves; kept only when smaller.
        s.best.assign(s.sink.end() - std::ptrdiff_t(plain), s.sink.end());
        const size_t bestDelayAt = s.delayAt;
        s.sink.resize(s.sink.size() - plain);
        for (int y = 0; y < box.height; ++y) {
            const uint32_t *was = reinterpret_cast<const uint32_t *>(s.canvas.At(box.left, box.top + y));
            const uint32_t *now = reinterpret_cast<const uint32_t *>(image.At(box.left, box.top + y));
            uint8_t *row = &rect[size_t(y) * size_t(box.width)];
            for (int x = 0; x < box.width; ++x)
                if (was[x] == now[x]) row[x] = uint8_t(transparent);
        }
        const size_t keyed = put(rect, transparent);
        if (keyed >= plain) {
            s.sink.resize(s.sink.size() - keyed);
            s.sink.insert(s.sink.end(), s.best.begin(), s.best.end());
            s.delayAt = bestDelayAt;
        }
    }
    // The viewer now shows the table's colours in the rectangle.
    for (int y = 0; y < box.height; ++y)
        for (int x = 0; x < box.width; ++x) {
            const GifColorType c = colour(shown[size_t(y) * size_t(box.width) + size_t(x)]);
            uint8_t *p = s.canvas.At(box.left + x, box.top + y);
            p[0] = c.Red, p[1] = c.Green, p[2] = c.Blue, p[3] = 255;
        }
    s.any = true;
    s.delay = delayCentiseconds;
}

void GifWriter::Finish() {
    State &s = *state_;
    int error = 0;
    GifFileType *gif = s.gif;
    s.gif = nullptr;
    if (EGifCloseFile(gif, &error) != GIF_OK)
        throw InputError("cannot write " + path_ + ": " + GifMessage(error));
    WriteOut(0);
    // The shared table, now that its colours are known: after the 6-byte
    // header and the 7-byte screen descriptor.
    std::vector<uint8_t> table(size_t(s.tableSize) * 3, 0);
    const auto &palette = s.colours.Palette();
    for (size_t i = 0; i < palette.size(); ++i)
        std::memcpy(&table[i * 3], palette[i].data(), 3);
    if (std::fseek(s.file, 13, SEEK_SET) != 0 ||
        std::fwrite(table.data(), 1, table.size(), s.file) != table.size())
        throw InputError(WriteFailure(path_, errno));
    FILE *file = s.file;
    s.file = nullptr;
    if (std::fflush(file) != 0 || std::ferror(file)) {
        const int failure = errno;
        std::fclose(file);
        throw InputError(WriteFailure(path_, failure));
    }
    if (std::fclose(file) != 0) throw InputError(WriteFailure(path_, errno));
}

} // namespace vornfilm::cli
