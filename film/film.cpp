// Film records and their loading: VornFilm_Init, _Create, _Create2, _Discard.
// Loading fills the record from the film checker's one pass over the file.
#include <vornfilm/vornfilm.h>

#include "film/film_rules.hpp"
#include <vornfilm/film_format.hpp>

#include <cstring>

namespace {

using namespace vornfilm::detail;

// A refused film has no frames, no body and no palette; GetDIB leaves it
// alone. The plain fields get values of their own instead of stale ones.
void RefuseFilm(VornFilm *film) {
    if (film->frames != nullptr) LocalFree(film->frames);
    film->frames = nullptr;
    film->frameCount = 0;
    film->body = nullptr;
    film->bodySize = 0;
    film->framePeriod = kDefaultFramePeriod;
    film->frameWidth = film->frameHeight = 0;
    film->frameDisplayWidth = film->frameDisplayHeight = 0;
    film->bitsPerPixel = 0;
    film->paletteEntry0 = film->paletteEntry1 = 0;
    film->bodyFlagBit2 = film->bodyFlagBit3 = 0;
    film->xShift = film->yShift = 0;
}

// The frame table as the checker's walk reaches each frame: one fixed block
// of 12 bytes a frame, grown by doubling.
class FrameTable final : public FrameSink {
  public:
    FrameTable() = default;
    FrameTable(const FrameTable &) = delete;
    FrameTable &operator=(const FrameTable &) = delete;
    ~FrameTable() {
        if (frames_ != nullptr) LocalFree(frames_);
    }

    bool Add(uint32_t frameOffset, int32_t frameLength) override {
        if (count_ == capacity_ && !Grow()) return false;
        frames_[count_++] = {0, static_cast<int32_t>(frameOffset), frameLength};
        return true;
    }

    [[nodiscard]] uint32_t count() const { return count_; }
    // Hands the block over; the table is empty after.
    VornFilmFrame *Release() {
        VornFilmFrame *frames = frames_;
        frames_ = nullptr;
        count_ = capacity_ = 0;
        return frames;
    }

  private:
    bool Grow() {
        // Worked out where a 32-bit SIZE_T cannot wrap.
        const uint64_t capacity = capacity_ == 0 ? 16 : uint64_t{capacity_} * 2;
        const uint64_t bytes = capacity * sizeof(VornFilmFrame);
        if (bytes > INT32_MAX) return false;
        auto *grown = static_cast<VornFilmFrame *>(LocalAlloc(LMEM_FIXED, static_cast<SIZE_T>(bytes)));
        if (grown == nullptr) return false;
        if (count_ != 0) std::memcpy(grown, frames_, size_t{count_} * sizeof(VornFilmFrame));
        if (frames_ != nullptr) LocalFree(frames_);
        frames_ = grown;
        capacity_ = static_cast<uint32_t>(capacity);
        return true;
    }

    VornFilmFrame *frames_ = nullptr;
    uint32_t count_ = 0, capacity_ = 0;
};

// The body's own movable copy, made from the chunk that the check found.
HGLOBAL CopyBody(const uint8_t *data, const FilmLayout &layout) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, layout.bodySize);
    if (block == nullptr) return nullptr;
    void *copy = GlobalLock(block);
    if (copy == nullptr) {
        GlobalFree(block);
        return nullptr;
    }
    std::memcpy(copy, data + layout.bodyOffset, layout.bodySize);
    GlobalUnlock(block);
    return block;
}

void SetPaletteAndShifts(VornFilm *film, const FilmLayout &layout, const uint8_t *data) {
    const uint32_t *w = layout.paleWords;
    film->xShift = layout.xShift;
    film->yShift = layout.yShift;
    film->bitsPerPixel = layout.bitsPerPixel;
    const uint32_t flags = w[vornfilm::format::kPaleFlags / 4];
    const uint32_t expand =
        film->bitsPerPixel == 8 && (flags & vornfilm::format::kPaleAllColours) == 0 ? 1 : 0;
    // The palette words need not be aligned in the file.
    uint32_t words[256];
    for (uint32_t i = 0; i < layout.paletteWordCount; ++i)
        words[i] = vornfilm::format::LoadLE32(data + layout.paletteOffset + 4 * i);
    VornDIBPalette_Create(&film->filmPalette, words, film->bitsPerPixel < 8 ? film->bitsPerPixel : 8, expand);
    film->paletteEntry0 =
        VornDIBPalette_GetAsPaletteEntry(&film->filmPalette, w[vornfilm::format::kPaleEntryIndex0 / 4]);
    film->paletteEntry1 =
        VornDIBPalette_GetAsPaletteEntry(&film->filmPalette, w[vornfilm::format::kPaleEntryIndex1 / 4]);
}

// Sounds only when the film has both a sound table and events.
void BuildSoundtrack(VornFilm *film, const FilmLayout &layout, const uint8_t *data) {
    if (!layout.hasSounds || !layout.hasEvents) return;
    VornSoundtrack_Create(&film->soundtrack, data + layout.soundOffset, layout.soundSize,
                          data + layout.eventOffset, layout.eventSize);
}

} // namespace

extern "C" {

void VORNFILM_CALL VornFilm_Init(VornFilm *film) {
    VornDIB_Init(&film->bitmap);
    VornDIBPalette_Init(&film->filmPalette);
    VornSoundtrack_Init(&film->soundtrack);
    film->frameCount = -1;
    film->decodedFrame = -1;
    film->frames = nullptr;
}

void VORNFILM_CALL VornFilm_Create(VornFilm *film, HGLOBAL fileBlock) {
    const SIZE_T blockSize = GlobalSize(fileBlock);
    const void *data = GlobalLock(fileBlock);
    if (data == nullptr) {
        RefuseFilm(film);
        return;
    }
    // A block larger than 32 bits can count is scanned over its first 4 GiB less one byte.
    const uint32_t size = blockSize > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(blockSize);
    VornFilm_Create2(film, data, size);
    GlobalUnlock(fileBlock);
}

// One scan of the chunks and one walk of the frames, in the checker; what it
// found fills the record in the order a host can observe: the body copy, the
// frame period, the palette, the soundtrack, the body's flags and size, the
// frame sizes, the frame table.
void VORNFILM_CALL VornFilm_Create2(VornFilm *film, const void *data, uint32_t size) {
    const auto *bytes = static_cast<const uint8_t *>(data);
    FrameTable table;
    // A second Create without Discard and Init keeps its frame table.
    const FilmVerdict verdict = CheckFilmData(bytes, size, film->frames == nullptr ? &table : nullptr);
    if (verdict.fault != FilmFault::None) {
        RefuseFilm(film);
        return;
    }
    const FilmLayout &layout = verdict.layout;

    film->body = CopyBody(bytes, layout);
    if (film->body == nullptr) {
        RefuseFilm(film);
        return;
    }
    film->framePeriod = layout.hasRate
                            ? FramePeriodFromRate(layout.rateForm, layout.rateValue, layout.rateDivisor)
                            : kDefaultFramePeriod;
    SetPaletteAndShifts(film, layout, bytes);
    BuildSoundtrack(film, layout, bytes);
    film->bodyFlagBit3 = (layout.bodyFlags >> 3) & 1;
    film->bodyFlagBit2 = (layout.bodyFlags >> 2) & 1;
    film->bodySize = layout.bodySize;
    film->frameWidth = layout.geometry.frameWidth;
    film->frameHeight = layout.geometry.frameHeight;
    film->frameDisplayWidth = layout.geometry.frameDisplayWidth;
    film->frameDisplayHeight = layout.geometry.frameDisplayHeight;
    if (film->frames == nullptr) {
        film->frameCount = static_cast<int32_t>(table.count());
        film->frames = table.Release();
    }
}

void VORNFILM_CALL VornFilm_Discard(VornFilm *film) {
    if (film->frames != nullptr) LocalFree(film->frames);
    film->frames = nullptr;
    VornSoundtrack_Discard(&film->soundtrack);
    VornDIB_Discard(&film->bitmap);
    VornDIBPalette_Discard(&film->filmPalette);
}

} // extern "C"
