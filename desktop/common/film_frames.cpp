#include "film_frames.hpp"

#include <cstring>
#include <limits>

#include <vornfilm/film_check.hpp>

namespace vornfilm::desktop {
namespace {

// Frames are drawn into one bitmap of display size.
constexpr int32_t kMaxDisplaySide = 1 << 14;

std::string SizeText(int32_t width, int32_t height) {
    return std::to_string(width) + " x " + std::to_string(height);
}

} // namespace

std::unique_ptr<FilmFrames> FilmFrames::Open(const uint8_t *data, size_t size, std::string &reason,
                                             bool &overLimit) {
    overLimit = false;
    if (size > std::numeric_limits<uint32_t>::max()) {
        reason = "the file is too large for a film";
        return nullptr;
    }
    std::unique_ptr<FilmFrames> frames(new FilmFrames);
    frames->owner_.Load(data, uint32_t(size));
    if (!frames->owner_.loaded()) {
        // Only a refused film is checked, to say why.
        reason = CheckFilm(data, uint32_t(size)).reason;
        if (reason.empty()) reason = "the library refused the film";
        return nullptr;
    }
    const VornFilm &film = frames->film_;
    if (film.frameCount <= 0) {
        reason = "the film has no frames";
        return nullptr;
    }
    const int32_t width = film.frameDisplayWidth, height = film.frameDisplayHeight;
    if (width <= 0 || height <= 0 || width > kMaxDisplaySide || height > kMaxDisplaySide) {
        reason = "frame size " + SizeText(width, height) + " cannot be shown";
        return nullptr;
    }
    const uint64_t pixels = uint64_t(width) * uint64_t(height);
    if (pixels > 2 * kMaxPixels) {
        reason = "frames of " + SizeText(width, height) + " = " + std::to_string(pixels) +
                 " pixels are over twice the limit of " + std::to_string(kMaxPixels);
        return nullptr;
    }
    overLimit = pixels > kMaxPixels;

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height; // bottom row first, as every DIB the library makes
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    frames->dc_ = CreateCompatibleDC(nullptr);
    void *bits = nullptr;
    if (frames->dc_)
        frames->section_ = CreateDIBSection(frames->dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!frames->section_ || !bits) {
        reason = "out of memory for a frame of " + SizeText(width, height);
        return nullptr;
    }
    frames->bits_ = static_cast<const uint8_t *>(bits);
    frames->previous_ = SelectObject(frames->dc_, frames->section_);
    SetStretchBltMode(frames->dc_, COLORONCOLOR);
    return frames;
}

FilmFrames::~FilmFrames() {
    if (previous_) SelectObject(dc_, previous_);
    if (section_) DeleteObject(section_);
    if (dc_) DeleteDC(dc_);
}

bool FilmFrames::Draw(int32_t frame, uint8_t *out, size_t stride, bool rgbx) {
    if (frame < 0 || frame >= FrameCount()) return false;
    VornDIB *dib = VornFilm_GetDIB(&film_, frame);
    if (!dib || !dib->pixels) return false;
    const size_t width = size_t(Width()), row = width * 4;
    VornDIB_Plot(dib, dc_, 0, 0);
    for (int32_t y = 0; y < Height(); ++y) {
        const uint8_t *from = bits_ + size_t(Height() - 1 - y) * row;
        uint8_t *to = out + size_t(y) * stride;
        if (rgbx) {
            for (size_t x = 0; x < width; ++x, from += 4, to += 4)
                to[0] = from[2], to[1] = from[1], to[2] = from[0], to[3] = 255;
        } else {
            for (size_t x = 0; x < width; ++x, from += 4, to += 3)
                to[0] = from[2], to[1] = from[1], to[2] = from[0];
        }
    }
    return true;
}

} // namespace vornfilm::desktop
