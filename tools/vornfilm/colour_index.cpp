/*
 * Numbers colours in order of first appearance, using an open-addressed hash table and a palette
 * that grow from picture to picture. Map puts pixels through Find and is all or nothing: when a
 * picture's new colours pass the limit, table and palette return to their earlier state. Indices
 * already given out therefore keep their meaning.
 */
#include "colour_index.hpp"

namespace vornfilm::cli {
namespace {

constexpr size_t tableSize = 1024; // four times the most colours held: short probes

size_t Slot(uint32_t rgb) {
    return (rgb * 2654435761u) >> 22; // top 10 bits
}

} // namespace

ColourIndex::ColourIndex(size_t maxColours)
    : keys_(tableSize, empty), values_(tableSize, 0), limit_(maxColours > 256 ? 256 : maxColours) {}

int ColourIndex::Find(uint32_t rgb) {
    size_t at = Slot(rgb);
    // At most 256 of the 1024 slots are filled, so a probe for an unknown colour meets an empty
    // one and ends.
    while (keys_[at] != empty) {
        if (keys_[at] == rgb) return values_[at];
        at = (at + 1) % tableSize;
    }
    if (palette_.size() >= limit_) return -1;
    keys_[at] = rgb;
    values_[at] = uint8_t(palette_.size());
    palette_.push_back({uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb)});
    return values_[at];
}

bool ColourIndex::Map(const Image &image, std::vector<uint8_t> &indices) {
    const size_t pixels = size_t(image.width) * size_t(image.height);
    indices.resize(pixels);
    const std::vector<uint32_t> keys = keys_;
    const std::vector<uint8_t> values = values_;
    const size_t colours = palette_.size();
    uint32_t last = empty;
    int lastIndex = 0;
    const uint8_t *p = image.rgba.data();
    for (size_t i = 0; i < pixels; ++i, p += 4) {
        const uint32_t rgb = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        if (rgb != last) {
            lastIndex = Find(rgb);
            if (lastIndex < 0) {
                keys_ = keys, values_ = values;
                palette_.resize(colours);
                return false;
            }
            last = rgb;
        }
        indices[i] = uint8_t(lastIndex);
    }
    return true;
}

} // namespace vornfilm::cli
