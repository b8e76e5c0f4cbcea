// Animated GIF files through giflib.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "image.hpp"

namespace vornfilm::cli {

struct GifAnimation {
    std::vector<Image> frames; // each one the whole picture as a viewer sees it
    std::vector<int> delays;   // centiseconds, one for each frame
};

// Reads every frame of a GIF, composed as a viewer shows it (disposal and
// transparency applied, the background transparent-black). Throws InputError.
GifAnimation ReadGif(const std::string &path);

// Writes an animated GIF frame by frame: each frame gets a colour table of its
// own colours, exact when it has 256 or fewer.
class GifWriter {
  public:
    // loop: repeat for ever (a NETSCAPE2.0 block).
    GifWriter(const std::string &path, int width, int height, bool loop);
    ~GifWriter();
    GifWriter(const GifWriter &) = delete;
    GifWriter &operator=(const GifWriter &) = delete;

    void AddFrame(const Image &image, int delayCentiseconds);
    void Finish(); // throws InputError when the file cannot be completed

  private:
    struct File;
    std::unique_ptr<File> file_;
    std::string path_;
};

} // namespace vornfilm::cli
