/*
 * Loads a film through the library and serves its frames, palette, sounds and soundtrack from the
 * loaded record. The constructor settles whether the film is usable and gathers the sound and
 * event tables, so later calls need no access to the file bytes. Frame calls decode under the
 * film's lock and then convert the bitmap, by way of the palette where that is possible and
 * otherwise by drawing onto a 32-bit bitmap kept for reuse. Loading, release, sound decoding and
 * soundtrack rendering also take the process-wide playback lock. Private helpers such as
 * DecodedFrame() take no lock themselves and rely on the caller holding it.
 */
#include "film.hpp"

#include "bitmap_rows.hpp"
#include "film_error.hpp"
#include "playback_lock.hpp"

#include <vornfilm/film_format.hpp>
#include <vornfilm/timeline.hpp>
#include <vornfilm/wave_capture.h>
#if VORNFILM_PYTHON_HAVE_CHECK
#include <vornfilm/film_check.hpp>
#endif

#include <array>
#include <cstdint>
#include <cstring>
#include <limits>

namespace vornfilm::python {
namespace {

// Why the library refused a film; asked only once it has.
std::string RefusalReason(std::span<const uint8_t> file) {
#if VORNFILM_PYTHON_HAVE_CHECK
    // The cast loses nothing, because the constructor has already turned away files whose size
    // does not fit 32 bits.
    const FilmCheck check = CheckFilm(file.data(), static_cast<uint32_t>(file.size()));
    if (!check.reason.empty()) return check.reason;
#else
    (void)file;
#endif
    return "not a film: the library refused it";
}

// Kinds of the entries of the first sound table, in the order in which the
// library makes its sounds: every "WAV1" sound is VIDC, every "WAV2" sound
// ADPCM, and a "WAV3" entry says in its format word.
std::vector<std::string> SoundKinds(const uint8_t *area, uint32_t size) {
    using namespace format;
    for (const TableForm form : {TableForm::Wav1, TableForm::Wav2, TableForm::Wav3}) {
        const uint8_t *table = nullptr;
        uint32_t tableSize = 0;
        // The first form present decides, even when its table has no entries; later forms are then
        // not looked at.
        if (!Chunk_Find(area, size, TableTag(form), &table, &tableSize)) continue;
        std::vector<std::string> kinds;
        for (uint32_t i = 0; i < EntriesInTable(table, tableSize); ++i)
            kinds.emplace_back(SampleKindName(EntryKind(form, TableEntry(table, i))));
        return kinds;
    }
    return {};
}

// The result borrows the bitmap's pixels and owns nothing, so it goes stale when the bitmap is
// decoded into again or freed. The stride is worked out from depth and width.
BitmapRows RowsOf(const VornDIB &dib) {
    BitmapRows rows;
    rows.pixels = dib.pixels;
    rows.width = dib.header->biWidth;
    rows.height = dib.header->biHeight;
    rows.bitsPerPixel = dib.header->biBitCount;
    rows.stride = BitmapStride(rows.bitsPerPixel, rows.width);
    return rows;
}

} // namespace

Film::Film(std::span<const uint8_t> file) {
    if (file.size() > std::numeric_limits<uint32_t>::max()) throw FilmError("not a film: larger than 4 GiB");
    const auto size = static_cast<uint32_t>(file.size());
    {
        // The locks are held for the load alone: Release(), called below for a refused film, takes
        // both again, and mutex_ cannot be locked twice by one thread.
        std::scoped_lock lock(PlaybackLock(), mutex_);
        owner_.Load(file.data(), size);
    }
    std::string refusal;
    if (!owner_.loaded())
        refusal = RefusalReason(file);
    else if (film_.frameWidth < 0 || film_.frameHeight < 0)
        // The library loads such a film but can draw none of its frames.
        refusal = "frame size " + std::to_string(film_.frameWidth) + " x " +
                  std::to_string(film_.frameHeight) + " is negative: no frame can be drawn";
    if (!refusal.empty()) {
        // A constructor that throws never gets its destructor run, so the record is released here,
        // under the locks, before the error leaves.
        Release();
        throw FilmError(refusal);
    }

    const uint8_t *sounds = nullptr;
    uint32_t soundsSize = 0;
    if (Chunk_Find(file.data(), size, format::kTagSoun, &sounds, &soundsSize)) {
        // Copied because the file bytes belong to the caller and may be gone by the time Sounds()
        // reads the chunk.
        soundChunk_.assign(sounds, sounds + soundsSize);
        soundKinds_ = SoundKinds(soundChunk_.data(), soundsSize);
    }
    cli::FilmSummary summary = cli::SummariseFilm(file);
    soundEntries_ = std::move(summary.sounds);
    events_ = std::move(summary.eventList);
}

Film::~Film() {
    Release();
}

void Film::Release() {
    std::scoped_lock lock(PlaybackLock(), mutex_);
    // The drawing bitmap goes first, then the record, both under the same locks as the load.
    rgbTarget_.reset();
    owner_.Reset();
}

std::vector<uint32_t> Film::PaletteWords() const {
    const VornDIBPalette &palette = film_.filmPalette;
    if (palette.entries == nullptr) return {};
    return {palette.entries, palette.entries + palette.colourCount};
}

const VornDIB &Film::DecodedFrame(int32_t frame) {
    // The decodedFrame test catches a bitmap that came back still holding another frame, which
    // would otherwise pass for the one asked for. The reference is to the film's own bitmap, so
    // callers keep mutex_ held while they read it.
    VornDIB *dib = VornFilm_GetDIB(&film_, frame);
    if (dib == nullptr || dib->pixels == nullptr || dib->header == nullptr || film_.decodedFrame != frame)
        throw FilmError("frame " + std::to_string(frame) + ": cannot be decoded");
    return *dib;
}

void Film::FramePixels(int32_t frame, void *out, int32_t outWidth, int32_t outHeight) {
    // A film without pixels has nothing to decode, so out is left untouched rather than an error
    // raised.
    if (film_.frameWidth == 0 || film_.frameHeight == 0) return;
    std::lock_guard lock(mutex_);
    const BitmapRows rows = RowsOf(DecodedFrame(frame));
    // The element type behind out must agree with this choice: 16 or 32 bits at those depths,
    // bytes at all others.
    switch (rows.bitsPerPixel) {
    case 16:
        ReadPixelValues(rows, static_cast<uint16_t *>(out), outWidth, outHeight);
        break;
    case 32:
        ReadPixelValues(rows, static_cast<uint32_t *>(out), outWidth, outHeight);
        break;
    default:
        ReadPixelValues(rows, static_cast<uint8_t *>(out), outWidth, outHeight);
        break;
    }
}

BitmapRows Film::DecodedRows(int32_t frame) {
    // The lock ends with this call, while the returned rows still point into the film's bitmap; a
    // later decode changes what they show.
    std::lock_guard lock(mutex_);
    return RowsOf(DecodedFrame(frame));
}

void Film::EnsureRgbTarget() {
    if (rgbTarget_) return;
    vornfilm::Bitmap target(film_.frameWidth, film_.frameHeight, film_.frameWidth, film_.frameHeight, 32,
                            nullptr);
    // Checked before the bitmap is stored, so after a failure rgbTarget_ stays empty and the next
    // call tries again.
    if (target->bitmapHandle == nullptr || !target.created()) {
        throw FilmError("cannot draw frames: no 32-bit bitmap of " + std::to_string(film_.frameWidth) +
                        " x " + std::to_string(film_.frameHeight) + " pixels");
    }
    rgbTarget_ = std::move(target);
}

void Film::FrameRgb(int32_t frame, uint8_t *out, int32_t outWidth, int32_t outHeight) {
    if (film_.frameWidth == 0 || film_.frameHeight == 0) return;
    std::lock_guard lock(mutex_);
    if (FrameRgbFromPalette(DecodedFrame(frame), out, outWidth, outHeight)) return;
    EnsureRgbTarget();
    // Plot draws pixel for pixel when the display size equals the pixel
    // size; the film's own display size is doubled below, by repeating.
    VornDIB source = DecodedFrame(frame);
    // source is a copy of the record, so these changes do not reach the film's own display size.
    source.displayWidth = source.pixelWidth;
    source.displayHeight = source.pixelHeight;
    HDC dc = VornDIB_GetDC(rgbTarget_->get());
    if (dc == nullptr) throw FilmError("cannot draw frames: no device context");
    VornDIB_Plot(&source, dc, 0, 0);
    // The device context is given back before the pixels are read from the bitmap it drew on.
    VornDIB_ReleaseDC(rgbTarget_->get());
    ReadRgbFrom32(RowsOf(**rgbTarget_), out, outWidth, outHeight);
}

// A palette frame goes through its colour table, as a plot onto a 32-bit
// bitmap shows it, without drawing one.
bool Film::FrameRgbFromPalette(const VornDIB &dib, uint8_t *out, int32_t outWidth, int32_t outHeight) {
    // Refusal by the palette rows is no error: FrameRgb() goes on to draw the frame instead.
    if (!paletteRows_.Set(dib, outWidth, outHeight)) return false;
    // The same colours in two shapes, words for IndicesToRgb() and triples for Row(). Copying
    // three bytes into the start of each word gives the memory order IndicesToRgb() reads on any
    // machine, and words past the palette's end stay zero, which it writes as black.
    std::array<uint32_t, 256> words{};
    std::array<Pixel24, 256> table{};
    for (uint32_t i = 0; i < paletteRows_.Colours(); ++i) {
        const RGBQUAD &quad = paletteRows_.Colour(i);
        table[i] = {{quad.rgbRed, quad.rgbGreen, quad.rgbBlue}};
        std::memcpy(&words[i], &table[i], 3);
    }
    const auto rowBytes = static_cast<size_t>(outWidth) * 3;
    for (int32_t y = 0; y < outHeight; ++y) {
        uint8_t *row = out + static_cast<size_t>(y) * rowBytes;
        const int32_t source = paletteRows_.SourceRow(y);
        if (y > 0 && source == paletteRows_.SourceRow(y - 1))
            std::memcpy(row, row - rowBytes, rowBytes); // a doubled row
        else if (paletteRows_.SameWidth())
            IndicesToRgb(paletteRows_.Indices(source), static_cast<size_t>(outWidth), words.data(), row);
        else
            paletteRows_.Row(y, table.data(), reinterpret_cast<Pixel24 *>(row));
    }
    return true;
}

std::vector<std::pair<int32_t, std::string>> Film::Verify() {
    std::vector<std::pair<int32_t, std::string>> damaged;
#if VORNFILM_PYTHON_HAVE_CHECK
    // Held for the whole pass over the film, so frame calls from other threads wait until it ends.
    std::lock_guard lock(mutex_);
    for (FrameFault &fault : VerifyFrames(film_))
        damaged.emplace_back(fault.frame, std::move(fault.reason));
#else
    throw FilmError("verify: this build has no film checker");
#endif
    return damaged;
}

std::vector<SoundRecord> Film::Sounds() {
    std::vector<SoundRecord> records;
    if (soundChunk_.empty()) return records;
    // The sound library is built anew for each call and destroyed before the locks are released,
    // as it is declared after them.
    std::scoped_lock lock(PlaybackLock(), mutex_);
    vornfilm::SoundLibrary library(soundChunk_.data(), static_cast<uint32_t>(soundChunk_.size()));
    for (int32_t i = 0; i < library.size() && library->sounds != nullptr; ++i) {
        const VornSound &sound = *library[i];
        SoundRecord record;
        // Sounds are matched to table entries by position. The size checks cover a library holding
        // more sounds than the table lists: those count as "pcm" and keep the record's default
        // stored fields.
        record.kind =
            static_cast<size_t>(i) < soundKinds_.size() ? soundKinds_[static_cast<size_t>(i)] : "pcm";
        record.rate = sound.sampleRate;
        if (static_cast<size_t>(i) < soundEntries_.size()) {
            const cli::SoundSummary &entry = soundEntries_[static_cast<size_t>(i)];
            record.storedRate = entry.storedRate;
            record.format = entry.format;
            record.formatFlags = entry.formatFlags;
        }
        record.channels = (sound.formatFlags & 2) ? 2 : 1;
        if (sound.sampleData != nullptr) {
            const SIZE_T bytes = GlobalSize(sound.sampleData);
            const auto *data = static_cast<const uint8_t *>(GlobalLock(sound.sampleData));
            if (data != nullptr) {
                const bool wide = (sound.formatFlags & 1) != 0;
                const size_t frameBytes = (wide ? 2u : 1u) * static_cast<size_t>(record.channels);
                // Dividing first drops an incomplete last frame: 7 bytes of 16-bit stereo hold one
                // whole 4-byte frame, so 2 values.
                const size_t values = bytes / frameBytes * static_cast<size_t>(record.channels);
                record.samples.resize(values);
                for (size_t v = 0; v < values; ++v) {
                    // 16-bit samples are joined low byte first. 8-bit samples are unsigned around
                    // 128: 128 becomes 0, 0 becomes -32768 and 255 becomes 32512.
                    record.samples[v] =
                        wide ? static_cast<int16_t>(static_cast<uint16_t>(data[2 * v] | data[2 * v + 1] << 8))
                             : static_cast<int16_t>((data[v] - 128) * 256);
                }
                GlobalUnlock(sound.sampleData);
            }
        }
        records.push_back(std::move(record));
    }
    return records;
}

int64_t Film::FrameBoundary(uint32_t rate, int64_t frame) const {
    // Held at INT64_MAX so that an enormous position cannot turn negative in the cast; callers can
    // still compare it with a limit.
    const uint64_t start = vornfilm::FrameStartSample(frame, film_.framePeriod, rate);
    return start < uint64_t{INT64_MAX} ? static_cast<int64_t>(start) : INT64_MAX;
}

int64_t Film::SoundtrackLength(uint32_t rate) const {
    if (film_.frameCount <= 0) return 0;
    return FrameBoundary(rate, film_.frameCount);
}

void Film::RenderSoundtrack(uint32_t rate, unsigned channels, int16_t *out) {
    const int64_t length = SoundtrackLength(rate);
    if (length == 0) return;
    // Both locks stay held for the whole rendering, so other films in the process can neither load
    // nor render sound meanwhile.
    std::scoped_lock lock(PlaybackLock(), mutex_);
    // Whatever another film left on the channel must not sound in this one.
    VornSound_StopPlaying();
    VornSound_CheckPlaying();
    if (VornWaveCapture_Begin(rate, channels) != MMSYSERR_NOERROR)
        throw FilmError("cannot capture sound at " + std::to_string(rate) + " Hz");
    for (int32_t frame = 0; frame < film_.frameCount; ++frame) {
        VornFilm_DisplayingFrame(&film_, frame);
        const int64_t start = FrameBoundary(rate, frame);
        // Counted as the distance between two boundaries, not as a fixed length per frame: a
        // period need not be a whole number of samples, and this way neighbouring stretches meet
        // without gap or overlap.
        const int64_t count = FrameBoundary(rate, frame + 1) - start;
        // Positions count sample frames, while out counts single values: in stereo, a start of
        // 1000 is element 2000.
        VornWaveCapture_Render(out + start * channels, static_cast<DWORD>(count));
        VornSound_CheckPlaying();
    }
    // Playback is stopped and settled while the capture is still open, so this film leaves nothing
    // sounding for the next user of the channel.
    VornSound_StopPlaying();
    VornSound_CheckPlaying();
    VornWaveCapture_End();
}

} // namespace vornfilm::python
