// A film loaded for a media framework (the GStreamer element, the VLC
// module, the image viewers' plugins): its frames drawn as a viewer sees them and its soundtrack as a
// viewer hears it, through the library's public interface only.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <vornfilm/palette_rows.hpp>
#include <vornfilm/see_through.hpp>
#include <vornfilm/timeline.hpp>
#include <vornfilm/vornfilm.hpp>

namespace vornfilm::host {

// Sample rate and channel count of the soundtrack, as `vornfilm export
// x.wav` renders it.
inline constexpr uint32_t soundRate = 44100;
inline constexpr uint32_t soundChannels = 2;

class FilmMedia {
  public:
    // Loads the film; null with `reason` set (one line) for bytes the library
    // refuses or cannot show, or whose frames are over twice `maxPixels`
    // (0: no limit) at display size; the reason then names `limitSetting`,
    // the host's way to raise the limit, unless it is empty (a host whose
    // framework gives it no settings).
    static std::unique_ptr<FilmMedia> Load(const std::vector<uint8_t> &bytes, uint64_t maxPixels,
                                           const std::string &limitSetting, std::string &reason);
    ~FilmMedia();
    FilmMedia(const FilmMedia &) = delete;
    FilmMedia &operator=(const FilmMedia &) = delete;

    int32_t FrameCount() const { return film_.frameCount; }
    int32_t Width() const { return film_.frameDisplayWidth; }
    int32_t Height() const { return film_.frameDisplayHeight; }
    int32_t BitsPerPixel() const { return film_.bitsPerPixel; }
    // The period players pace by: the film's own, or 125 ms when it asks for 0 or less.
    int32_t PeriodMs() const { return PlayedFramePeriodMs(film_.framePeriod); }
    bool HasSoundtrack() const { return film_.soundtrack.events != nullptr; }
    // Frames at or after this one start later than any stream position can say.
    // Where the frame begins: past what a signed 64-bit time holds (292
    // years, which only a hostile film asks for), that.
    uint64_t FrameStartNs(int64_t frame) const {
        constexpr uint64_t most = uint64_t(std::numeric_limits<int64_t>::max());
        const uint64_t perFrame = uint64_t(PeriodMs()) * 1000000u; // below 2^52
        if (frame <= 0) return 0;
        return uint64_t(frame) > most / perFrame ? most : uint64_t(frame) * perFrame;
    }

    // Frame `frame` as VornDIB_Plot draws it at display size: 4 bytes a pixel
    // (blue, green, red, spare), rows top first, `stride` bytes apart. With
    // `seeThrough`, the spare byte is alpha: 0 for the pixels of the film's
    // see-through palette entry, 255 for the others (and for every pixel of
    // a film of 16 or 32 bits, which has no such entry).
    bool DrawFrame(int32_t frame, uint8_t *out, size_t stride, bool seeThrough = false);
    // Whether the film has a see-through palette entry (1, 4 and 8 bits).
    bool HasSeeThrough() const { return SeeThroughIndex(film_) >= 0; }

    // Renders the whole soundtrack through the library's playback path into
    // memory. False, with `reason`, when it cannot.
    bool RenderSoundtrack(std::string &reason);
    // First sample frame of film frame `frame` (frames past the end allowed).
    uint64_t SoundFrameAt(int64_t frame) const;
    // Sample frames [begin, end) interleaved into `out`; silence past what
    // the soundtrack holds.
    void CopySound(uint64_t begin, uint64_t end, int16_t *out) const;

  private:
    FilmMedia() = default;

    // Sound that is not silence, from sample frame `begin` on.
    struct SoundRun {
        uint64_t begin;
        std::vector<int16_t> samples; // interleaved
        uint64_t End() const { return begin + samples.size() / soundChannels; }
    };
    void KeepSound(uint64_t begin, const std::vector<int16_t> &chunk);
    // A palette frame straight through its colours, without a plot; false
    // for a bitmap of more bits or of other sizes.
    bool DrawPalette(const VornDIB &dib, uint8_t *out, size_t stride);

    Film owner_;
    VornFilm &film_ = *owner_;
    HDC dc_ = nullptr;
    HBITMAP section_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    uint8_t *bits_ = nullptr;
    PaletteRows paletteRows_;
    std::vector<uint8_t> clear_; // a row's see-through pixels
    // The rendered soundtrack in time order; silence between runs is not kept.
    std::vector<SoundRun> sound_;
};

} // namespace vornfilm::host
