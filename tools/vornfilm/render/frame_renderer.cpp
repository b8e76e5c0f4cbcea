/*
 * Turns a film frame into pixels by plotting the library's bitmap through GDI into a memory
 * section that lives as long as the renderer. Draw does the plotting; RenderXrgb and Render call
 * it first and then read the section through SectionRow, which hides its bottom-up order. Each
 * Draw overwrites the section, so rows read afterwards belong to the frame drawn last.
 */
#include "render/frame_renderer.hpp"

#include <cstring>
#include <new>

#include "host/media_error.hpp"

namespace vornfilm::cli {

FrameRenderer::FrameRenderer(LoadedFilm &film)
    : film_(film), width_(film.DisplayWidth()), height_(film.DisplayHeight()) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width_;
    info.bmiHeader.biHeight = height_; // bottom row first, as every DIB the library makes
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    dc_ = CreateCompatibleDC(nullptr);
    void *bits = nullptr;
    if (dc_) section_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dc_ || !section_ || !bits) {
        // The destructor does not run when the constructor throws, so the device context is
        // released here.
        if (dc_) DeleteDC(dc_);
        throw std::bad_alloc();
    }
    bits_ = static_cast<uint8_t *>(bits);
    previous_ = SelectObject(dc_, section_);
    SetStretchBltMode(dc_, COLORONCOLOR);
}

FrameRenderer::~FrameRenderer() {
    // A bitmap cannot be deleted while it is selected into a device context, so the original one
    // goes back first.
    if (previous_) SelectObject(dc_, previous_);
    DeleteObject(section_);
    DeleteDC(dc_);
}

void FrameRenderer::Draw(int32_t frame) {
    // Cleared before anything can throw, so that Drawn() never names an earlier frame after a
    // failure.
    drawn_ = nullptr;
    VornDIB *dib = VornFilm_GetDIB(&film_.Record(), frame);
    if (!dib || !dib->pixels)
        throw InputError(film_.Path() + ": frame " + std::to_string(frame) + " cannot be drawn");
    std::memset(bits_, 0, size_t(width_) * size_t(height_) * 4);
    VornDIB_Plot(dib, dc_, 0, 0);
    drawn_ = dib;
}

// A 32-bit DIB holds blue, green, red and a spare byte, bottom row first.
const uint8_t *FrameRenderer::SectionRow(int32_t y) const {
    // With a height of 100, y = 0 starts 99 rows into the section and y = 99 at its beginning.
    // Rows need no padding, since 32-bit pixels already end on a four-byte boundary.
    return bits_ + size_t(height_ - 1 - y) * size_t(width_) * 4;
}

void FrameRenderer::RgbRow(int32_t y, int scale, uint8_t *out) const {
    const uint8_t *row = SectionRow(y);
    for (int32_t x = 0; x < width_; ++x)
        for (int i = 0; i < scale; ++i, out += 3)
            out[0] = row[4 * x + 2], out[1] = row[4 * x + 1], out[2] = row[4 * x];
}

const uint32_t *FrameRenderer::RenderXrgb(int32_t frame) {
    Draw(frame);
    // The size never changes, so later calls reuse the buffer and overwrite the picture returned
    // before.
    xrgb_.resize(size_t(width_) * size_t(height_));
    for (int32_t y = 0; y < height_; ++y) {
        const uint8_t *row = SectionRow(y);
        uint32_t *out = &xrgb_[size_t(y) * size_t(width_)];
        for (int32_t x = 0; x < width_; ++x)
            out[x] = uint32_t(row[4 * x + 2]) << 16 | uint32_t(row[4 * x + 1]) << 8 | row[4 * x];
    }
    return xrgb_.data();
}

Image FrameRenderer::Render(int32_t frame, int scale) {
    Draw(frame);
    Image image(width_ * scale, height_ * scale);
    std::vector<uint8_t> rgb(size_t(width_) * size_t(scale) * 3);
    for (int32_t y = 0; y < height_; ++y) {
        RgbRow(y, scale, rgb.data());
        for (int i = 0; i < scale; ++i) {
            uint8_t *p = image.At(0, y * scale + i);
            for (size_t x = 0; x < rgb.size() / 3; ++x, p += 4)
                p[0] = rgb[3 * x], p[1] = rgb[3 * x + 1], p[2] = rgb[3 * x + 2], p[3] = 255;
        }
    }
    return image;
}

} // namespace vornfilm::cli
