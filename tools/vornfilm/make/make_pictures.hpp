// The pictures of a film being made: which files, and their pixels in the
// film writer's layout at the chosen depth, with a palette made from them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <vornfilm/writer.hpp>

#include "host/image.hpp"

namespace vornfilm::cli {

// Frame files in order: names as given, and each printf-style pattern
// (frame%04d.png) expanded from `startNumber` (when it is -1, the lowest
// number there is) for as long as the files go on. InputError when a
// pattern matches nothing, and when a series has a gap, naming the missing
// picture.
std::vector<std::string> FrameFiles(const std::vector<std::string> &args, long startNumber = -1);

struct PictureOptions {
    int depth = 8;
    std::string doubled;                 // "", "x", "y" or "xy"
    bool dither = false;                 // Floyd-Steinberg when colours must be reduced
    std::array<uint8_t, 3> background{}; // what see-through pixels are laid on
    bool transparent = false;            // fully see-through pixels get a palette entry of their own
    std::vector<std::string> names;      // each picture's file, for messages (may be empty)
};

// Sets the film's size, depth, shifts and palette from the pictures (all of
// one size) and returns their pixels. Pixels are laid on the background by
// their alpha; with `transparent`, fully see-through ones instead take
// palette entry 0, kept for them alone and recorded as the film's
// entryIndex0 (depths of 8 bits or fewer only).
std::vector<FramePixels> PicturesToFilm(const std::vector<Image> &pictures, const PictureOptions &options,
                                        FilmDescription &film);

// "black", "white", "#RRGGBB", "0xRRGGBB" or "RRGGBB"; InputError otherwise.
std::array<uint8_t, 3> ParseColour(const std::string &text);

} // namespace vornfilm::cli
