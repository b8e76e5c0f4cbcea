// The pictures of a film being made: which files, and their pixels in the
// film writer's layout at the chosen depth, with a palette made from them.
#pragma once

#include <string>
#include <vector>

#include <vornfilm/writer.hpp>

#include "image.hpp"

namespace vornfilm::cli {

// Frame files in order: names as given, and each printf-style pattern
// (frame%04d.png) expanded from `startNumber` (when it is -1, the lowest
// number there is) for as long as the files go on. InputError when a
// pattern matches nothing, and when a series has a gap, naming the missing
// picture.
std::vector<std::string> FrameFiles(const std::vector<std::string> &args, long startNumber = -1);

// Sets the film's size, depth, shifts and palette from the pictures (all of
// one size) and returns their pixels. `doubled` is "", "x", "y" or "xy".
std::vector<FramePixels> PicturesToFilm(const std::vector<Image> &pictures, int depth,
                                        const std::string &doubled, FilmDescription &film);

} // namespace vornfilm::cli
