// One film opened from a film file in memory, as the Python module sees it:
// the library's VornFilm record plus what the module needs around it. Every
// call that touches the record holds the film's own lock, since the library
// is used from one thread at a time; calls that reach the playback channel
// hold the process-wide playback lock as well, taken first.
#pragma once

#include <vornfilm/palette_rows.hpp>
#include <vornfilm/see_through.hpp>
#include <vornfilm/vornfilm.hpp>

#include "bitmap_rows.hpp"

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "host/film_summary.hpp"

namespace vornfilm::python {

struct SoundRecord {
    std::string kind; // "vidc", "adpcm" or "pcm"
    uint32_t rate = 0;
    int channels = 1;
    std::vector<int16_t> samples; // interleaved, left first
    // The table entry as stored: the rate word (Hz in "WAV3", a logarithmic
    // code in "WAV1" and "WAV2"), the "WAV3" format word, and the format
    // flags the library made of it (bit 0 16-bit, bit 1 stereo).
    int32_t storedRate = 0;
    int32_t format = 0;
    uint32_t formatFlags = 1;
};

class Film {
  public:
    // Throws FilmError with the reason when the library would refuse the film.
    explicit Film(std::span<const uint8_t> file);
    ~Film();
    Film(const Film &) = delete;
    Film &operator=(const Film &) = delete;

    int32_t FrameCount() const { return film_.frameCount; }
    int32_t FramePeriodMs() const { return film_.framePeriod; }
    int32_t Width() const { return film_.frameWidth; }
    int32_t Height() const { return film_.frameHeight; }
    int32_t DisplayWidth() const { return film_.frameDisplayWidth; }
    int32_t DisplayHeight() const { return film_.frameDisplayHeight; }
    int BitsPerPixel() const { return film_.bitsPerPixel; }
    // The palette index of see-through pixels, -1 without a palette.
    int SeeThrough() const { return SeeThroughIndex(film_); }
    // The film's palette words (blue in bits 24-31, green 16-23, red 8-15).
    std::vector<uint32_t> PaletteWords() const;

    // Pixel values of a frame, outWidth x outHeight (the pixel or the display
    // size), top row first; elements of 8 bits up to 8 bits per pixel, else
    // of the film's depth. Throws FilmError when the frame cannot be decoded.
    void FramePixels(int32_t frame, void *out, int32_t outWidth, int32_t outHeight);
    // The film's own bitmap holding the frame, decoded in place: valid until
    // another frame is decoded, and for as long as the film lives.
    BitmapRows DecodedRows(int32_t frame);
    // The frame drawn by the library onto a 32-bit bitmap: red, green, blue.
    void FrameRgb(int32_t frame, uint8_t *out, int32_t outWidth, int32_t outHeight);

    // Frames whose code streams are damaged, with what is wrong, in frame
    // order (the library shows them as far as their codes go).
    std::vector<std::pair<int32_t, std::string>> Verify();

    // The sounds of the film's sound table, decoded by the library.
    std::vector<SoundRecord> Sounds();

    // Every soundtrack event with its fields as stored, skipped ones too;
    // none without both a "SOUN" and a "DIR1" chunk.
    const std::vector<cli::EventSummary> &Events() const { return events_; }

    // Sample frames in the soundtrack at this rate: frameCount periods.
    int64_t SoundtrackLength(uint32_t rate) const;
    // What a listener hears while the film plays frame by frame, rendered
    // through the capture device into out (SoundtrackLength x channels).
    void RenderSoundtrack(uint32_t rate, unsigned channels, int16_t *out);

  private:
    void Release();
    int64_t FrameBoundary(uint32_t rate, int64_t frame) const;
    const VornDIB &DecodedFrame(int32_t frame);
    void EnsureRgbTarget();
    bool FrameRgbFromPalette(const VornDIB &dib, uint8_t *out, int32_t outWidth, int32_t outHeight);

    std::mutex mutex_;
    vornfilm::Film owner_;
    VornFilm &film_ = *owner_;
    std::optional<vornfilm::Bitmap> rgbTarget_; // made on the first frame drawn in colour
    PaletteRows paletteRows_;                   // the column map of the last size asked for
    std::vector<uint8_t> soundChunk_;           // data of the "SOUN" chunk, when there is one
    std::vector<std::string> soundKinds_;
    std::vector<cli::SoundSummary> soundEntries_;
    std::vector<cli::EventSummary> events_;
};

} // namespace vornfilm::python
