// Turns a film's bitmap into the RGBA picture that a canvas shows: display
// size, nearest neighbour (pixels that the film shows doubled are doubled).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <vornfilm/palette_rows.hpp>
#include <vornfilm/vornfilm.h>

namespace vornweb {

// Largest picture the page makes, in pixels (a canvas of 16384 x 16384 is
// beyond what browsers draw anyway).
constexpr uint64_t kMaxPicturePixels = 1u << 26;

// One picture, drawn again for each frame. The column map and the colours of
// a palette film are worked out when the sizes or the colour table change,
// not for every frame, and every pixel is written, so the picture is not
// cleared in between.
class FrameImage {
  public:
    // Reads the bitmap through its header: depth, rows (bottom row first),
    // colour table at 1, 4 and 8 bits, 5-5-5 words at 16 bits (each 5-bit
    // level v widened to (v << 3) | (v >> 2)), red-green-blue bytes at 32
    // bits. Returns false, and leaves the picture empty, for a bitmap it
    // cannot read or a size outside the limit.
    [[nodiscard]] bool Draw(const VornDIB &bitmap, int32_t displayWidth, int32_t displayHeight);

    // Display width x height x 4 bytes, top row first; empty after a failed Draw.
    const std::vector<uint8_t> &Rgba() const { return rgba_; }

  private:
    void DrawPalette(int32_t displayWidth, int32_t displayHeight);
    void DrawColours(const VornDIB &bitmap, int32_t displayWidth, int32_t displayHeight);

    std::vector<uint8_t> rgba_;
    vornfilm::PaletteRows paletteRows_;
    std::array<uint32_t, 256> colours_{};    // RGBA of each index, as the bytes lie in memory
    std::array<RGBQUAD, 256> colourTable_{}; // the colour table that colours_ was made from
    uint32_t colourCount_ = 0;
    std::vector<uint32_t> columns_; // source column of each display column, 16 and 32 bits
    int32_t columnsFor_ = -1, columnsOf_ = -1;
};

} // namespace vornweb
