#include "gif_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <gif_lib.h>

#include "limits.hpp"
#include "media_error.hpp"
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

struct GifWriter::File {
    GifFileType *gif = nullptr;
};

GifWriter::GifWriter(const std::string &path, int width, int height, bool loop)
    : file_(std::make_unique<File>()), path_(path) {
    int error = 0;
    // Opened here rather than by giflib, so the file gets the usual permissions.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) throw InputError("cannot write " + path + ": " + std::strerror(errno));
    file_->gif = EGifOpenFileHandle(fd, &error);
    if (!file_->gif) {
        close(fd);
        throw InputError("cannot write " + path + ": " + GifMessage(error));
    }
    EGifSetGifVersion(file_->gif, true);
    if (EGifPutScreenDesc(file_->gif, width, height, 8, 0, nullptr) != GIF_OK)
        throw InputError("cannot write " + path + ": " + GifMessage(file_->gif->Error));
    if (loop) {
        static const uint8_t application[] = {'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0'};
        static const uint8_t forever[] = {1, 0, 0};
        if (EGifPutExtensionLeader(file_->gif, APPLICATION_EXT_FUNC_CODE) != GIF_OK ||
            EGifPutExtensionBlock(file_->gif, sizeof application, application) != GIF_OK ||
            EGifPutExtensionBlock(file_->gif, sizeof forever, forever) != GIF_OK ||
            EGifPutExtensionTrailer(file_->gif) != GIF_OK)
            throw InputError("cannot write " + path + ": " + GifMessage(file_->gif->Error));
    }
}

GifWriter::~GifWriter() {
    int error = 0;
    if (file_ && file_->gif) EGifCloseFile(file_->gif, &error);
}

void GifWriter::AddFrame(const Image &image, int delayCentiseconds) {
    GifFileType *gif = file_->gif;
    const std::vector<Rgb> palette = BuildPalette(std::span(&image, 1), 256);
    const std::vector<uint8_t> indices = MapToPalette(image, palette);
    int tableSize = 2;
    while (tableSize < int(palette.size()))
        tableSize *= 2;
    std::vector<GifColorType> colours(size_t(tableSize), GifColorType{0, 0, 0});
    for (size_t i = 0; i < palette.size(); ++i)
        colours[i] = {palette[i][0], palette[i][1], palette[i][2]};
    ColorMapObject *map = GifMakeMapObject(tableSize, colours.data());
    if (!map) throw std::bad_alloc();

    GraphicsControlBlock control{};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.DelayTime = delayCentiseconds;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const size_t extensionSize = EGifGCBToExtension(&control, extension);
    bool ok = EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(extensionSize), extension) == GIF_OK &&
              EGifPutImageDesc(gif, 0, 0, image.width, image.height, false, map) == GIF_OK;
    for (int y = 0; ok && y < image.height; ++y)
        ok = EGifPutLine(gif, const_cast<GifPixelType *>(&indices[size_t(y) * size_t(image.width)]),
                         image.width) == GIF_OK;
    GifFreeMapObject(map);
    if (!ok) throw InputError("cannot write " + path_ + ": " + GifMessage(gif->Error));
}

void GifWriter::Finish() {
    int error = 0;
    GifFileType *gif = file_->gif;
    file_->gif = nullptr;
    if (EGifCloseFile(gif, &error) != GIF_OK)
        throw InputError("cannot write " + path_ + ": " + GifMessage(error));
}

} // namespace vornfilm::cli
