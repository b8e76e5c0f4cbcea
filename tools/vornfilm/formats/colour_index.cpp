/*
 * Numbers distinct 24-bit colours in the order they are first met, through a hash table with
 * linear probing. Map and MapRegion pass pixels to Find and ignore alpha. Table and palette last
 * between calls, so several pictures can share one palette. A picture that needs too many colours
 * returns false and leaves the palette as it was.
 */
#include "formats/colour_index.hpp"

namespace vornfilm::cli {
namespace {

constexpr size_t tableSize = 1024; // four times the most colours held: short probes

size_t Slot(uint32_t rgb) {
    // The product wraps at 32 bits and the shift leaves 0-1023, so it must change together with
    // tableSize. Colour 1 lands in slot 632.
    return (rgb * 2654435761u) >> 22; // top 10 bits
}

} // namespace

ColourIndex::ColourIndex(size_t maxColours)
    : keys_(tableSize, empty), values_(tableSize, 0), limit_(maxColours > 256 ? 256 : maxColours) {}

int ColourIndex::Find(uint32_t rgb) {
    size_t at = Slot(rgb);
    // At most 256 of the 1024 slots are taken, so the probe always meets an empty one.
    while (keys_[at] != empty) {
        if (keys_[at] == rgb) return values_[at];
        at = (at + 1) % tableSize;
    }
    // A full palette refuses new colours only; known ones were returned above.
    if (palette_.size() >= limit_) return -1;
    keys_[at] = rgb;
    values_[at] = uint8_t(palette_.size());
    palette_.push_back({uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)});
    return values_[at];
}

bool ColourIndex::Map(const Image &image, std::vector<uint8_t> &indices) {
    return MapRegion(image, 0, 0, image.width, image.height, indices);
}

bool ColourIndex::MapRegion(const Image &image, int left, int top, int width, int height,
                            std::vector<uint8_t> &indices) {
    indices.resize(size_t(width) * size_t(height));
    const size_t colours = palette_.size();
    uint32_t last = empty;
    int lastIndex = 0;
    uint8_t *out = indices.data();
    for (int y = top; y < top + height; ++y) {
        const uint8_t *p = image.At(left, y);
        for (int x = 0; x < width; ++x, p += 4) {
            const uint32_t rgb = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
            // Runs of one colour skip the lookup.
            if (rgb != last) {
                lastIndex = Find(rgb);
                if (lastIndex < 0) {
                    // Takes back the colours this picture added.
                    for (size_t c = colours; c < palette_.size(); ++c)
                        Forget(uint32_t(palette_[c][0]) << 16 | uint32_t(palette_[c][1]) << 8 |
                               palette_[c][2]);
                    palette_.resize(colours);
                    return false;
                }
                last = rgb;
            }
            *out++ = uint8_t(lastIndex);
        }
    }
    return true;
}

void ColourIndex::Forget(uint32_t rgb) {
    // Only ever the newest key: nothing was placed past it since, so its
    // slot simply empties.
    size_t at = Slot(rgb);
    // The walk passes over empty slots and ends only at the key, which must therefore be in the
    // table.
    while (keys_[at] != rgb)
        at = (at + 1) % tableSize;
    keys_[at] = empty;
}

} // namespace vornfilm::cli
