// Draws film frames as a host does: the frame's bitmap from VornFilm_GetDIB,
// plotted with VornDIB_Plot onto a 32-bit DIB section at the film's display
// size, so doubled pixels come out doubled and colours go through the
// library's own conversion.
#pragma once

#include <cstdint>

#include "host/image.hpp"
#include "render/loaded_film.hpp"

namespace vornfilm::cli {

class FrameRenderer {
  public:
    explicit FrameRenderer(LoadedFilm &film);
    ~FrameRenderer();
    FrameRenderer(const FrameRenderer &) = delete;
    FrameRenderer &operator=(const FrameRenderer &) = delete;

    // Frame `frame` at display size, times `scale` (nearest neighbour), opaque.
    Image Render(int32_t frame, int scale = 1);
    // The same, as 32-bit words 0x00RRGGBB, rows top first (for a window).
    const uint32_t *RenderXrgb(int32_t frame);

    // Draws the frame at display size and leaves it in place: RgbRow then
    // gives its rows one at a time, so a large frame needs no second copy.
    void Draw(int32_t frame);
    int32_t Width() const { return width_; }
    int32_t Height() const { return height_; }
    // Row y (top first) of the frame drawn last, times `scale` across, as
    // red, green, blue bytes: Width() x scale x 3 of them into `out`.
    void RgbRow(int32_t y, int scale, uint8_t *out) const;
    // Pixel (x, y) of the frame drawn last as 0x00RRGGBB.
    uint32_t Rgb(int32_t x, int32_t y) const {
        const uint8_t *p = SectionRow(y) + 4 * size_t(x);
        return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    // The film's bitmap that Draw plotted last (null before the first).
    const VornDIB *Drawn() const { return drawn_; }

  private:
    const uint8_t *SectionRow(int32_t y) const; // 32-bit words, blue first

    LoadedFilm &film_;
    int32_t width_, height_;
    HDC dc_ = nullptr;
    HBITMAP section_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    uint8_t *bits_ = nullptr;
    const VornDIB *drawn_ = nullptr;
    std::vector<uint32_t> xrgb_; // made on the first RenderXrgb
};

} // namespace vornfilm::cli
