/*
 * Reduces pictures to palettes and turns their pixels into palette indices, with or without
 * dithering. BuildPalette keeps the exact colours when they fit; otherwise a PixelSample runs
 * through the pictures, ReducedPalette chooses colours from it and Refine shifts them. Refine and
 * both mapping functions look colours up through Nearest, whose cache spares repeated searches.
 * Alpha plays no part, and indices are one byte, so a palette used here must hold at most 256
 * colours.
 */
#include "host/quantise.hpp"

#include <algorithm>
#include <cmath>
#include <new>
#include <set>
#include <stdexcept>
#include <unordered_map>

namespace vornfilm::cli {
namespace {

uint32_t Key(const uint8_t *p) {
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

// Nearest palette colours, remembered for each colour asked about.
class Nearest {
  public:
    // Keeps a view, not a copy: the palette must outlive this object and stay unchanged, since
    // cached answers are not worked out again.
    explicit Nearest(std::span<const Rgb> palette) : palette_(palette) {}
    uint8_t operator()(uint32_t rgb) {
        auto found = cache_.find(rgb);
        if (found != cache_.end()) return found->second;
        const int r = int(rgb >> 16), g = int(rgb >> 8 & 0xFF), b = int(rgb & 0xFF);
        int best = 0, bestDistance = 1 << 30;
        for (size_t c = 0; c < palette_.size(); ++c) {
            const int dr = r - palette_[c][0], dg = g - palette_[c][1], db = b - palette_[c][2];
            const int distance = dr * dr + dg * dg + db * db;
            if (distance < bestDistance) bestDistance = distance, best = int(c);
        }
        cache_.emplace(rgb, uint8_t(best));
        return uint8_t(best);
    }

  private:
    std::span<const Rgb> palette_;
    std::unordered_map<uint32_t, uint8_t> cache_;
};

// Lloyd's rounds over the sample: each colour moves to the mean of the
// pixels nearest to it.
void Refine(std::vector<Rgb> &palette, const std::vector<uint8_t> &rgb, int rounds) {
    for (int round = 0; round < rounds; ++round) {
        std::vector<std::array<uint64_t, 4>> sums(palette.size(), {0, 0, 0, 0});
        // Made anew each round, because cached answers belong to the colours as they were before
        // they moved.
        Nearest nearest(palette);
        for (size_t i = 0; i < rgb.size(); i += 3) {
            auto &sum = sums[nearest(Key(&rgb[i]))];
            sum[0] += rgb[i], sum[1] += rgb[i + 1], sum[2] += rgb[i + 2], ++sum[3];
        }
        // A colour nearest to no pixel has n = 0 and stays put. Adding n / 2 rounds the mean: a
        // sum of 5 over 2 pixels gives (5 + 1) / 2 = 3.
        for (size_t c = 0; c < palette.size(); ++c)
            if (const uint64_t n = sums[c][3])
                for (int k = 0; k < 3; ++k)
                    palette[c][size_t(k)] = uint8_t((sums[c][size_t(k)] + n / 2) / n);
    }
    // Colours may have moved onto the same value, so the palette can end up shorter; sorting puts
    // equals side by side for unique.
    std::sort(palette.begin(), palette.end());
    palette.erase(std::unique(palette.begin(), palette.end()), palette.end());
}

} // namespace

// Up to about two million pixels taken evenly from all the pictures, as RGB:
// every step'th, counted through the pictures one after another.
PixelSample::PixelSample(size_t totalPixels)
    : step_(std::max<size_t>(1, totalPixels >> 21) | 1) { // odd, so no row pattern lines up with it
    // For 10,000,000 pixels the shift gives 4, made odd as 5, so 2,000,000 are kept; the extra one
    // covers a total that step_ does not divide.
    rgb_.reserve((totalPixels / step_ + 1) * 3);
}

void PixelSample::Add(const Image &image) {
    const size_t count = size_t(image.width) * size_t(image.height);
    for (; at_ < count; at_ += step_)
        rgb_.insert(rgb_.end(), &image.rgba[at_ * 4], &image.rgba[at_ * 4] + 3);
    // The overshoot carries into the next picture: at step 3, a picture of 4 pixels gives pixels 0
    // and 3 and leaves 6 - 4 = 2, where the next begins.
    at_ -= count;
}

std::vector<Rgb> PaletteFromSample(const std::vector<uint8_t> &rgb, size_t maxColours) {
    std::vector<Rgb> palette = ReducedPalette(rgb, maxColours);
    Refine(palette, rgb, 3);
    return palette;
}

std::vector<Rgb> BuildPalette(std::span<const Image> images, size_t maxColours) {
    // Stops growing at maxColours + 1 entries, enough to know that the colours do not fit. Being
    // ordered, it yields the exact palette in ascending RGB order.
    std::set<uint32_t> colours;
    for (const Image &image : images)
        for (size_t i = 0; i < image.rgba.size() && colours.size() <= maxColours; i += 4)
            colours.insert(Key(&image.rgba[i]));
    std::vector<Rgb> palette;
    if (colours.size() <= maxColours) {
        for (uint32_t c : colours)
            palette.push_back({uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
        return palette;
    }
    // Too many colours: one palette for every frame, as a film has one.
    size_t pixels = 0;
    for (const Image &image : images)
        pixels += size_t(image.width) * size_t(image.height);
    PixelSample sample(pixels);
    for (const Image &image : images)
        sample.Add(image);
    return PaletteFromSample(sample.Pixels(), maxColours);
}

std::vector<uint8_t> MapToPalette(const Image &image, std::span<const Rgb> palette) {
    std::vector<uint8_t> out(size_t(image.width) * size_t(image.height));
    Nearest nearest(palette);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = nearest(Key(&image.rgba[i * 4]));
    return out;
}

std::vector<uint8_t> DitherToPalette(const Image &image, std::span<const Rgb> palette) {
    const size_t width = size_t(image.width);
    std::vector<uint8_t> out(width * size_t(image.height));
    Nearest nearest(palette);
    // Errors carried to this row and the next, a pixel of border each side.
    std::vector<float> here((width + 2) * 3, 0.f), next((width + 2) * 3, 0.f);
    for (int y = 0; y < image.height; ++y) {
        const bool forwards = y % 2 == 0;
        // After the swap this buffer still holds the errors of a row already drawn.
        std::fill(next.begin(), next.end(), 0.f);
        for (size_t n = 0; n < width; ++n) {
            const size_t x = forwards ? n : width - 1 - n;
            const uint8_t *p = image.At(int(x), y);
            float want[3];
            uint8_t clamped[3];
            for (int c = 0; c < 3; ++c) {
                want[c] = float(p[c]) + here[(x + 1) * 3 + size_t(c)];
                clamped[c] = uint8_t(std::clamp(std::lround(want[c]), 0L, 255L));
            }
            const uint8_t index = nearest(Key(clamped));
            out[size_t(y) * width + x] = index;
            const long ahead = forwards ? 1 : -1;
            for (int c = 0; c < 3; ++c) {
                // Measured from the unclamped value, so what clamping cut off is passed on too. An
                // error of 16 sends 7 ahead, then 3 behind, 5 below and 1 ahead in the next row.
                const float error = want[c] - float(palette[index][size_t(c)]);
                here[size_t(long(x + 1) + ahead) * 3 + size_t(c)] += error * 7.f / 16.f;
                next[size_t(long(x + 1) - ahead) * 3 + size_t(c)] += error * 3.f / 16.f;
                next[(x + 1) * 3 + size_t(c)] += error * 5.f / 16.f;
                next[size_t(long(x + 1) + ahead) * 3 + size_t(c)] += error * 1.f / 16.f;
            }
        }
        std::swap(here, next);
    }
    return out;
}

} // namespace vornfilm::cli
