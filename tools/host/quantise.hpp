// Palettes for pictures: the exact colours when they fit; otherwise colours
// chosen by ImageMagick's colour reduction over every picture at once (a
// sample of their pixels when they are many), then refined by moving each
// colour to the mean of the pixels it stands for, which raises the fidelity
// of photos by about a decibel.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "host/image.hpp"

namespace vornfilm::cli {

using Rgb = std::array<uint8_t, 3>;

// At most maxColours colours that stand for every pixel of the pictures:
// exactly their colours when there are no more than maxColours of them.
std::vector<Rgb> BuildPalette(std::span<const Image> images, size_t maxColours);

// The pixels BuildPalette reduces when colours are too many, taken from
// pictures given one at a time: about two million, evenly from the
// `totalPixels` of them all.
class PixelSample {
  public:
    explicit PixelSample(size_t totalPixels);
    void Add(const Image &image);
    const std::vector<uint8_t> &Pixels() const { return rgb_; }

  private:
    size_t step_ = 1, at_ = 0;
    std::vector<uint8_t> rgb_;
};

// The palette BuildPalette makes from a sample of pictures with more than
// maxColours colours.
std::vector<Rgb> PaletteFromSample(const std::vector<uint8_t> &rgb, size_t maxColours);

// The colour reduction proper, before refining: at most maxColours colours
// for a sample of pixels (RGB bytes). ImageMagick's on Linux, the Windows
// Imaging Component's in vornfilm.exe.
std::vector<Rgb> ReducedPalette(const std::vector<uint8_t> &rgb, size_t maxColours);

// The index of the palette colour nearest to each pixel (squared RGB distance,
// first of equals), in row order.
std::vector<uint8_t> MapToPalette(const Image &image, std::span<const Rgb> palette);

// The same with Floyd-Steinberg error diffusion (rows in alternating
// directions): gradients show no bands, at the cost of grain.
std::vector<uint8_t> DitherToPalette(const Image &image, std::span<const Rgb> palette);

} // namespace vornfilm::cli
