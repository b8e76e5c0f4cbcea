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

// Pictures read one at a time, as often as making the film needs (up to
// three times: for the colours, a sample of them, and the frames).
class PictureSource {
  public:
    virtual ~PictureSource() = default;
    // The next picture, valid until the next call; nullptr after the last.
    virtual const Image *Next() = 0;
    // Back before the first picture.
    virtual void Restart() = 0;
    // How many pictures there are, when known before they are read.
    virtual size_t KnownCount() const { return 0; }
    // Called once every picture has been read once.
    virtual void AllRead() {}
};

// Sets the film's size, depth, shifts and palette from the pictures (all of
// one size) and returns each picture compressed as a film frame
// (EncodeFilmFrame), so no more than a picture or two is held at a time
// (pictures that fit a few tens of megabytes together are held, and read
// only once).
// Pixels are laid on the background by their alpha; with `transparent`,
// fully see-through ones instead take palette entry 0, kept for them alone
// and recorded as the film's entryIndex0 (depths of 8 bits or fewer only).
std::vector<std::vector<uint8_t>> PicturesToFilm(PictureSource &pictures, const PictureOptions &options,
                                                 FilmDescription &film);

// "black", "white", "#RRGGBB", "0xRRGGBB" or "RRGGBB"; InputError otherwise.
std::array<uint8_t, 3> ParseColour(const std::string &text);

} // namespace vornfilm::cli
