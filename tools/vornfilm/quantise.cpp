/*
 * Chooses one palette for a set of pictures and turns a picture into indices into a palette.
 * BuildPalette keeps the exact colours when they fit and has giflib reduce them when they do not;
 * MapToPalette then takes the nearest entry for each pixel. Its indices hold only for the palette
 * it was given, in the same order. Alpha plays no part in either.
 */
#include "quantise.hpp"

#include <algorithm>
#include <set>
#include <unordered_map>

#include <gif_lib.h>

namespace vornfilm::cli {
namespace {

uint32_t Key(const uint8_t *p) {
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

} // namespace

std::vector<Rgb> BuildPalette(std::span<const Image> images, size_t maxColours) {
    std::set<uint32_t> colours;
    size_t pixels = 0;
    for (const Image &image : images) {
        pixels += size_t(image.width) * size_t(image.height);
        // Collecting stops at one colour too many, which is enough to decide; `pixels` still
        // counts every picture, as the buffers below need the full total.
        for (size_t i = 0; i < image.rgba.size() && colours.size() <= maxColours; i += 4)
            colours.insert(Key(&image.rgba[i]));
    }
    std::vector<Rgb> palette;
    if (colours.size() <= maxColours) {
        // The set is sorted by red, then green, then blue, so the order of the pictures does not
        // change the palette.
        for (uint32_t c : colours)
            palette.push_back({uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
        return palette;
    }
    // Too many colours: giflib's median cut over all the pictures at once, so
    // that every frame shares the one palette a film has.
    std::vector<GifByteType> red, green, blue;
    red.reserve(pixels), green.reserve(pixels), blue.reserve(pixels);
    for (const Image &image : images)
        for (size_t i = 0; i < image.rgba.size(); i += 4) {
            red.push_back(image.rgba[i]);
            green.push_back(image.rgba[i + 1]);
            blue.push_back(image.rgba[i + 2]);
        }
    // giflib fills in an index for each pixel, but only the colour map is used here.
    std::vector<GifByteType> indices(pixels);
    std::vector<GifColorType> map(256);
    // Must not exceed the map's 256 entries; giflib sets it to the number of colours it made.
    int size = int(maxColours);
    if (GifQuantizeBuffer(unsigned(pixels), 1, &size, red.data(), green.data(), blue.data(), indices.data(),
                          map.data()) != GIF_OK)
        throw std::bad_alloc();
    for (int i = 0; i < size; ++i)
        palette.push_back({map[size_t(i)].Red, map[size_t(i)].Green, map[size_t(i)].Blue});
    return palette;
}

std::vector<uint8_t> MapToPalette(const Image &image, std::span<const Rgb> palette) {
    std::vector<uint8_t> out(size_t(image.width) * size_t(image.height));
    // Remembers the answer for each colour, so the palette is searched once per distinct colour
    // and not once per pixel.
    std::unordered_map<uint32_t, uint8_t> nearest;
    for (size_t i = 0; i < out.size(); ++i) {
        const uint8_t *p = &image.rgba[i * 4];
        const uint32_t key = Key(p);
        auto found = nearest.find(key);
        if (found == nearest.end()) {
            // The start value is above the largest possible distance, 3 * 255 * 255 = 195075, so
            // the first entry always replaces it; on a tie the lower index stays.
            int best = 0, bestDistance = 1 << 30;
            for (size_t c = 0; c < palette.size(); ++c) {
                const int dr = p[0] - palette[c][0], dg = p[1] - palette[c][1], db = p[2] - palette[c][2];
                const int distance = dr * dr + dg * dg + db * db;
                if (distance < bestDistance) bestDistance = distance, best = int(c);
            }
            found = nearest.emplace(key, uint8_t(best)).first;
        }
        out[i] = found->second;
    }
    return out;
}

} // namespace vornfilm::cli
