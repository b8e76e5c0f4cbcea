// Animated GIF files: read through giflib, written by our own encoder.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/image.hpp"

namespace vornfilm::cli {

struct GifAnimation {
    std::vector<Image> frames; // each one the whole picture as a viewer sees it
    std::vector<int> delays;   // centiseconds, one for each frame
    int plays = 1;             // how many times a viewer plays it: 0 for ever (its loop extension), else once
};

// Reads every frame of a GIF, composed as a viewer shows it (disposal and
// transparency applied, the background transparent-black). Throws InputError.
GifAnimation ReadGif(const std::string &path);

// The frames of a GIF one at a time, composed as ReadGif composes them, so
// that only a canvas or two is held whatever the number of frames. A frame
// that cannot be decoded (no pixels, cut off, damaged data) ends or skips
// with one warning on stderr naming the file and what was dropped; only a
// GIF with no frame to show is an error. Of several graphic-control blocks
// before a frame, the last counts. Every frame decoded counts against the
// input pixel limit (its own pixels and the screen's).
class GifFrames {
  public:
    explicit GifFrames(const std::string &path); // throws InputError
    ~GifFrames();
    GifFrames(const GifFrames &) = delete;
    GifFrames &operator=(const GifFrames &) = delete;

    int Width() const;
    int Height() const;
    // Composes the next frame; false after the last. Throws InputError.
    bool Next();
    const Image &Canvas() const; // the frame Next composed
    int Delay() const;           // its delay in hundredths
    // How many times a viewer plays the GIF (0 for ever), once every frame
    // has been read.
    int Plays() const;
    // Back before the first frame, to read them all again.
    void Restart();

    struct State;

  private:
    std::unique_ptr<State> state_;
};

// A picture as palette indices: one byte a pixel, rows top first, no
// padding, and the colour (red, green, blue) of each index.
struct IndexedImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> indices; // width * height
    std::array<std::array<uint8_t, 3>, 256> colours{};
};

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
    // name for a temporary file). With `seeThrough`, pixels of alpha 0 are
    // see-through: the table keeps its last index for them, and each frame
    // is written whole and cleared away after it is shown (disposal 2), so
    // a pixel that turns clear shows clear.
    GifWriter(const std::string &path, int width, int height, int plays = 0, int colours = 256,
              const std::string &shownAs = {}, bool seeThrough = false);
    ~GifWriter();
    GifWriter(const GifWriter &) = delete;
    GifWriter &operator=(const GifWriter &) = delete;

    void AddFrame(const Image &image, int delayCentiseconds);
    // The same file from pictures of indices, whose colours (no more than
    // the writer's `colours`) stay in the shared table: no colour is looked
    // up for each pixel. A writer takes frames of one of the two kinds.
    void AddFrame(const IndexedImage &image, int delayCentiseconds);
    void Finish(); // throws InputError when the file cannot be completed

    struct State;

  private:
    void WriteOut();
    void AddSeeThroughFrame(const Image &image, int delayCentiseconds, int left, int top, int width,
                            int height);
    void PutSeeThroughWhole(const Image &image, int delayCentiseconds, int disposal);
    void PutSeeThroughRect(const std::vector<uint8_t> &indices, int left, int top, int width, int height,
                           int tableSize, int key, const std::vector<std::array<uint8_t, 3>> &local,
                           int delayCentiseconds, int disposal);
    std::unique_ptr<State> state_;
    std::string path_;
};

} // namespace vornfilm::cli
