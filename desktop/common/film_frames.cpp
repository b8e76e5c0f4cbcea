/*
 * Loads a film through host::FilmMedia and draws single frames into the caller's buffer, swapping
 * blue and red in place and making each pixel opaque.
 */
#include "film_frames.hpp"

#include <utility>

#include "host/host_rules.hpp"

namespace vornfilm::desktop {

std::unique_ptr<FilmFrames> FilmFrames::Open(const std::vector<uint8_t> &bytes, std::string &reason,
                                             bool &overLimit) {
    overLimit = false;
    std::unique_ptr<host::FilmMedia> media =
        host::FilmMedia::Load(bytes, host::kDefaultMaxPixels, "", reason);
    if (!media) return nullptr;
    // A film over the limit that Load still accepted is opened all the same, and the caller is
    // told. The sides are multiplied in 64 bits because the product of two int32_t values can pass
    // 32.
    overLimit = uint64_t(media->Width()) * uint64_t(media->Height()) > host::kDefaultMaxPixels;
    return std::unique_ptr<FilmFrames>(new FilmFrames(std::move(media)));
}

bool FilmFrames::Draw(int32_t frame, uint8_t *out, size_t stride) {
    if (frame < 0 || frame >= FrameCount()) return false;
    // Drawn as blue, green, red and a spare byte, then put in order in place.
    if (!media_->DrawFrame(frame, out, stride)) return false;
    // Rows are found by stride but rewritten for Width() * 4 bytes, so padding is left alone.
    for (int32_t y = 0; y < Height(); ++y) {
        uint8_t *p = out + size_t(y) * stride;
        for (int32_t x = 0; x < Width(); ++x, p += 4) {
            std::swap(p[0], p[2]);
            p[3] = 255;
        }
    }
    return true;
}

} // namespace vornfilm::desktop
