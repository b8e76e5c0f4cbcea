// A film opened by an image framework's plugin: its frames drawn one at a
// time as a viewer sees them, through the library's public interface only.
// Image plugins show no sound, so the soundtrack is never started.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <vornfilm/timeline.hpp>
#include <vornfilm/vornfilm.hpp>

namespace vornfilm::desktop {

// Frames above this many pixels at display size earn a warning, above twice
// as many are refused, as the program and the other hosts treat them.
inline constexpr uint64_t kMaxPixels = 89'478'485;

class FilmFrames {
  public:
    // Loads the film from `size` bytes; null with `reason` set (one line) for
    // bytes the library refuses or cannot show, or whose frames are over
    // twice kMaxPixels. `overLimit` tells whether they are over kMaxPixels.
    static std::unique_ptr<FilmFrames> Open(const uint8_t *data, size_t size, std::string &reason,
                                            bool &overLimit);
    ~FilmFrames();
    FilmFrames(const FilmFrames &) = delete;
    FilmFrames &operator=(const FilmFrames &) = delete;

    int32_t FrameCount() const { return film_.frameCount; }
    // Display size: doubled pixels count twice.
    int32_t Width() const { return film_.frameDisplayWidth; }
    int32_t Height() const { return film_.frameDisplayHeight; }
    // The period players pace by: the film's own, or 125 ms when it asks for 0 or less.
    int32_t PeriodMs() const { return PlayedFramePeriodMs(film_.framePeriod); }

    // Frame `frame` as VornDIB_Plot draws it at display size, rows top
    // first, `stride` bytes apart: 3 bytes a pixel (red, green, blue), or 4
    // with `rgbx` (the fourth 255). False for a frame out of range.
    bool Draw(int32_t frame, uint8_t *out, size_t stride, bool rgbx);

  private:
    FilmFrames() = default;

    Film owner_;
    VornFilm &film_ = *owner_;
    HDC dc_ = nullptr;
    HBITMAP section_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    const uint8_t *bits_ = nullptr; // 32-bit words, blue first, bottom row first
};

} // namespace vornfilm::desktop
