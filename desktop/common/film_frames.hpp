// A film opened by an image framework's plugin: its frames drawn one at a
// time as a viewer sees them, by the media hosts' film (hosts/media), under
// the host rules' pixel limit. Image plugins show no sound, so the
// soundtrack is never rendered.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "film_media.hpp"

namespace vornfilm::desktop {

class FilmFrames {
  public:
    // Loads the film; null with `reason` set (one line) for bytes the library
    // refuses or cannot show, or whose frames are over twice the host rules'
    // pixel limit, which the frameworks give no way to change. `overLimit`
    // tells whether they are over the limit itself.
    static std::unique_ptr<FilmFrames> Open(const std::vector<uint8_t> &bytes, std::string &reason,
                                            bool &overLimit);

    int32_t FrameCount() const { return media_->FrameCount(); }
    // Display size: doubled pixels count twice.
    int32_t Width() const { return media_->Width(); }
    int32_t Height() const { return media_->Height(); }
    int32_t PeriodMs() const { return media_->PeriodMs(); }

    // Frame `frame` as VornDIB_Plot draws it at display size, rows top
    // first, `stride` bytes apart: red, green, blue and 255 for each pixel.
    // False for a frame out of range.
    bool Draw(int32_t frame, uint8_t *out, size_t stride);

  private:
    explicit FilmFrames(std::unique_ptr<host::FilmMedia> media) : media_(std::move(media)) {}

    std::unique_ptr<host::FilmMedia> media_;
};

} // namespace vornfilm::desktop
