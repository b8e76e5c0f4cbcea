// Animated GIF files: read through giflib, written by our own encoder.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/image.hpp"

namespace vornfilm::cli {

struct GifAnimation {
    std::vector<Image> frames; // each one the whole picture as a viewer sees it
    std::vector<int> delays;   // centiseconds, one for each frame
};

// Reads every frame of a GIF, composed as a viewer shows it (disposal and
// transparency applied, the background transparent-black). Throws InputError.
GifAnimation ReadGif(const std::string &path);

// Writes an animated GIF frame by frame, small: frames share one colour table
// while their colours fit it (exact, never quantised), each frame stores only
// the rectangle that changed (unchanged pixels transparent where that
// encodes smaller), and a frame equal to the one before only lengthens it.
// A frame whose colours do not fit gets a table of its own, quantised when
// it has more than 256 colours.
class GifWriter {
  public:
    // plays: how many times a viewer plays it, 0 for ever. colours: the most
    // colours the frames are expected to have together (2 to 256), which
    // sizes the shared table. Errors name `shownAs` when given (the user's
    // name for a temporary file).
    GifWriter(const std::string &path, int width, int height, int plays = 0, int colours = 256,
              const std::string &shownAs = {});
    ~GifWriter();
    GifWriter(const GifWriter &) = delete;
    GifWriter &operator=(const GifWriter &) = delete;

    void AddFrame(const Image &image, int delayCentiseconds);
    void Finish(); // throws InputError when the file cannot be completed

    struct State;

  private:
    void WriteOut();
    std::unique_ptr<State> state_;
    std::string path_;
};

} // namespace vornfilm::cli
