/*
 * Turns a film held in memory into top-down 32-bit frames and interleaved 16-bit sound. Load
 * checks the film before it makes a DIB section of one frame's size; on failure it returns null
 * and the destructor frees what was made. DrawFrame writes straight from the palette where it can
 * and plots through that section otherwise. It reuses buffers kept in the object, so two threads
 * must not draw from one film at once. RenderSoundtrack has to come before CopySound, which only
 * reads the runs of samples it stored.
 */
#include "film_media.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <mutex>

#include <vornfilm/film_check.hpp>
#include <vornfilm/wave_capture.h>

#include "host/file_kind.hpp"
#include "host/host_rules.hpp"
#include "host/wave_capture_guard.hpp"

namespace vornfilm::host {
namespace {

// The wave-output device is one for the whole process: two films rendering
// at once would hear each other.
std::mutex &PlaybackChannel() {
    static std::mutex channel;
    return channel;
}

} // namespace

std::unique_ptr<FilmMedia> FilmMedia::Load(const std::vector<uint8_t> &bytes, uint64_t maxPixels,
                                           const std::string &limitSetting, std::string &reason) {
    // The library takes the length in 32 bits; without this check the casts below would cut a
    // larger size short.
    if (bytes.size() > std::numeric_limits<uint32_t>::max()) {
        reason = "the file is too large for a film";
        return nullptr;
    }
    std::unique_ptr<FilmMedia> media(new FilmMedia);
    media->owner_.Load(bytes.data(), uint32_t(bytes.size()));
    if (!media->owner_.loaded()) {
        // Only a refused film is checked, to say why.
        // Another kind of file (a GIF, a WAV...) says what it is.
        const host::FileKind other =
            host::IdentifyFile(bytes.data(), uint32_t(std::min<size_t>(bytes.size(), 64)));
        reason = other.kind.empty() ? CheckFilm(bytes.data(), uint32_t(bytes.size())).reason
                                    : other.kind + ", not a film";
        if (reason.empty()) reason = "the library refused the film";
        return nullptr;
    }
    const VornFilm &film = media->film_;
    if (film.frameCount <= 0) {
        reason = "the film has no frames";
        return nullptr;
    }
    // Bounding both sides first keeps the products below, and the DIB section's size, from being
    // worked out on zero or negative values.
    if (film.frameDisplayWidth <= 0 || film.frameDisplayHeight <= 0 ||
        film.frameDisplayWidth > host::kLargestShownSide ||
        film.frameDisplayHeight > host::kLargestShownSide) {
        reason = "frame size " + std::to_string(film.frameDisplayWidth) + " x " +
                 std::to_string(film.frameDisplayHeight) + " cannot be shown";
        return nullptr;
    }
    // Pillow's rule for decompression bombs: an error above twice the limit.
    const uint64_t pixels = uint64_t(film.frameDisplayWidth) * uint64_t(film.frameDisplayHeight);
    // With a limit of 1,000,000, a 1000 x 1500 frame (1,500,000 pixels) passes here and a 2000 x
    // 1500 one (3,000,000) is refused.
    if (host::OverTwiceThePixelLimit(pixels, maxPixels)) {
        reason = "frames of " + std::to_string(film.frameDisplayWidth) + " x " +
                 std::to_string(film.frameDisplayHeight) + " = " + std::to_string(pixels) +
                 " pixels are over twice the limit of " + std::to_string(maxPixels);
        if (!limitSetting.empty()) reason += "; raise it with " + limitSetting + " (0 for none)";
        return nullptr;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = film.frameDisplayWidth;
    info.bmiHeader.biHeight = film.frameDisplayHeight; // bottom row first, as every DIB the library makes
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    media->dc_ = CreateCompatibleDC(nullptr);
    void *bits = nullptr;
    if (media->dc_) media->section_ = CreateDIBSection(media->dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!media->section_ || !bits) {
        reason = "out of memory for a frame of " + std::to_string(film.frameDisplayWidth) + " x " +
                 std::to_string(film.frameDisplayHeight);
        return nullptr;
    }
    media->bits_ = static_cast<uint8_t *>(bits);
    // The DC's first bitmap is kept because GDI does not delete a bitmap while it is selected; the
    // destructor puts it back before it deletes the section.
    media->previous_ = SelectObject(media->dc_, media->section_);
    // Stretched plots then repeat or drop pixels and do not combine their colours.
    SetStretchBltMode(media->dc_, COLORONCOLOR);
    return media;
}

FilmMedia::~FilmMedia() {
    if (previous_) SelectObject(dc_, previous_);
    if (section_) DeleteObject(section_);
    if (dc_) DeleteDC(dc_);
}

namespace {

// Whether display pixels of this many fall on bitmap pixels of that many
// as a plot places them: once or twice each, the only ways a film shows them.
bool WholeMultiple(int32_t display, int32_t pixels) {
    // 640 display pixels for 320 or 640 bitmap pixels pass. 641 for 320 does not: the remainder is
    // tested because the division alone would round it to 320.
    return display == pixels || (display % 2 == 0 && display / 2 == pixels);
}

} // namespace

bool FilmMedia::DrawPalette(const VornDIB &dib, uint8_t *out, size_t stride) {
    // These tests come before anything is written to `out`, so on false DrawFrame can start afresh
    // with a plot.
    if (dib.header == nullptr || !WholeMultiple(Width(), dib.header->biWidth) ||
        !WholeMultiple(Height(), dib.header->biHeight) || !paletteRows_.Set(dib, Width(), Height()))
        return false;
    // A plot onto a 32-bit bitmap stores blue, green, red and a zero byte.
    std::array<uint32_t, 256> words{};
    for (uint32_t i = 0; i < paletteRows_.Colours(); ++i) {
        const RGBQUAD &quad = paletteRows_.Colour(i);
        const uint8_t bytes[4] = {quad.rgbBlue, quad.rgbGreen, quad.rgbRed, 0};
        std::memcpy(&words[i], bytes, 4);
    }
    const size_t row = size_t(Width()) * 4;
    for (int32_t y = 0; y < Height(); ++y) {
        uint8_t *to = out + size_t(y) * stride;
        // In a film shown at double height, two display rows share a source row, so the second is
        // copied from the one above. Row 0 has none above it.
        if (y > 0 && paletteRows_.SourceRow(y) == paletteRows_.SourceRow(y - 1))
            std::memcpy(to, to - stride, row);
        else
            paletteRows_.Row(y, words.data(), reinterpret_cast<uint32_t *>(to));
    }
    return true;
}

bool FilmMedia::DrawFrame(int32_t frame, uint8_t *out, size_t stride, bool seeThrough) {
    VornDIB *dib = VornFilm_GetDIB(&film_, frame);
    if (!dib || !dib->pixels) return false;
    if (!DrawPalette(*dib, out, stride)) {
        const size_t row = size_t(Width()) * 4;
        // The section still holds the last frame plotted; clearing it keeps old pixels from
        // showing where this plot does not draw.
        std::memset(bits_, 0, row * size_t(Height()));
        VornDIB_Plot(dib, dc_, 0, 0);
        // The section has its bottom row first and `out` its top row first: at height 240, output
        // row 0 comes from section row 239. Section rows are packed at 4 bytes a pixel, while
        // `out` may have a wider stride.
        for (int32_t y = 0; y < Height(); ++y)
            std::memcpy(out + size_t(y) * stride, bits_ + size_t(Height() - 1 - y) * row, row);
    }
    if (!seeThrough) return true;
    const int index = SeeThroughIndex(film_);
    clear_.resize(size_t(Width()));
    for (int32_t y = 0; y < Height(); ++y) {
        uint8_t *pixel = out + size_t(y) * stride;
        // Without a see-through entry no pixel is marked clear, so each alpha byte below becomes
        // 255.
        if (index < 0)
            std::fill(clear_.begin(), clear_.end(), uint8_t(0));
        else if (!SeeThroughRow(*dib, Width(), Height(), y, unsigned(index), clear_.data()))
            return false;
        for (size_t x = 0; x < clear_.size(); ++x, pixel += 4)
            pixel[3] = clear_[x] ? 0 : 255;
    }
    return true;
}

uint64_t FilmMedia::SoundFrameAt(int64_t frame) const {
    return FrameStartSample(frame, film_.framePeriod, soundRate);
}

bool FilmMedia::RenderSoundtrack(std::string &reason) {
    sound_.clear();
    if (!HasSoundtrack()) return true;
    const uint64_t total = SoundFrameAt(FrameCount());
    // Rendering walks every frame and the capture keeps pace with it; past
    // this length a film plays without sound rather than keep a pipeline waiting.
    if (total > host::kDefaultMaxSoundSeconds * soundRate) {
        reason = "the film is longer than " + std::to_string(host::kDefaultMaxSoundSeconds / 3600) + " hours";
        return false;
    }
    std::lock_guard<std::mutex> lock(PlaybackChannel());
    // Declared after the lock, so the guard is destroyed while the channel is still held and
    // another film cannot begin its capture in between.
    const host::WaveCaptureGuard capture(soundRate, soundChannels);
    if (!capture.Begun()) {
        reason = "the wave-output capture cannot start";
        return false;
    }
    std::vector<int16_t> chunk;
    for (int32_t f = 0; f < FrameCount(); ++f) {
        // A frame's end is worked out as the next frame's start, so chunks meet without gaps or
        // overlaps and rounding does not add up over a long film.
        const uint64_t begin = SoundFrameAt(f), end = SoundFrameAt(int64_t(f) + 1);
        // The film is told of the frame before its samples are pulled, so sounds that start on it
        // fall into this chunk. Frames too short to hold a sample still go through this call.
        VornFilm_DisplayingFrame(&film_, f);
        if (end > begin) {
            chunk.resize(size_t(end - begin) * soundChannels);
            if (VornWaveCapture_Render(chunk.data(), DWORD(end - begin)) != end - begin) {
                reason = "the wave-output capture stopped";
                return false;
            }
            KeepSound(begin, chunk);
        }
        VornSound_CheckPlaying();
    }
    return true;
}

void FilmMedia::KeepSound(uint64_t begin, const std::vector<int16_t> &chunk) {
    if (std::all_of(chunk.begin(), chunk.end(), [](int16_t s) { return s == 0; })) return;
    // Chunks arrive in time order, and one that does not continue the last run opens a new one.
    // With chunks of 4410 sample frames at 0, 4410 and 8820 and the middle one silent, the runs
    // begin at 0 and 8820.
    if (sound_.empty() || sound_.back().End() != begin) sound_.push_back({begin, {}});
    sound_.back().samples.insert(sound_.back().samples.end(), chunk.begin(), chunk.end());
}

void FilmMedia::CopySound(uint64_t begin, uint64_t end, int16_t *out) const {
    // Clearing first makes gaps between runs silent, as the loop writes only where a run lies.
    // `end` must not be below `begin`.
    std::memset(out, 0, size_t(end - begin) * soundChannels * sizeof(int16_t));
    // The first run that ends after `begin`.
    auto run = std::partition_point(sound_.begin(), sound_.end(),
                                    [begin](const SoundRun &r) { return r.End() <= begin; });
    // With runs [0, 4410) and [8820, 13230), a request for [4000, 9000) copies 410 sample frames
    // to the start of `out` and 180 to offset 4820.
    for (; run != sound_.end() && run->begin < end; ++run) {
        const uint64_t from = std::max(begin, run->begin), to = std::min(end, run->End());
        std::memcpy(out + size_t(from - begin) * soundChannels,
                    run->samples.data() + size_t(from - run->begin) * soundChannels,
                    size_t(to - from) * soundChannels * sizeof(int16_t));
    }
}

} // namespace vornfilm::host
