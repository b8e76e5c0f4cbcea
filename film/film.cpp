// Film records and their loading: VornFilm_Init, _Create, _Create2, _Discard,
// with ComputeFrameSize and IndexFrames.
#include <vornfilm/vornfilm.h>

#include "film/byte_order.hpp"
#include "film/chunk_area.hpp"
#include "film/film_rules.hpp"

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

void ComputeFrameSize(VornFilm *film) {
    const auto *body = static_cast<const uint8_t *>(GlobalLock(film->body));
    const FrameGeometry geometry =
        ComputeFrameGeometry(static_cast<int32_t>(LoadLE32(body + 20)),
                             static_cast<int32_t>(LoadLE32(body + 24)), film->xShift, film->yShift);
    film->frameWidth = geometry.frameWidth;
    film->frameHeight = geometry.frameHeight;
    film->frameDisplayWidth = geometry.frameDisplayWidth;
    film->frameDisplayHeight = geometry.frameDisplayHeight;
    GlobalUnlock(film->body);
}

// Builds the frame table once; the body's chain was checked before the copy
// was made, and each step is checked again against the copy.
[[nodiscard]] bool IndexFrames(VornFilm *film) {
    if (film->frames != nullptr) return true;
    const auto *body = static_cast<const uint8_t *>(GlobalLock(film->body));
    const uint32_t firstFrameOffset = LoadLE32(body + 16);
    const FrameChain chain = WalkFrameChain(body, film->bodySize, firstFrameOffset);
    if (chain.fault != FilmFault::None) {
        GlobalUnlock(film->body);
        return false;
    }
    // 12 bytes a frame, worked out where a 32-bit SIZE_T cannot wrap.
    const uint64_t tableBytes = uint64_t{sizeof(VornFilmFrame)} * chain.frameCount;
    if (tableBytes > INT32_MAX) {
        GlobalUnlock(film->body);
        return false;
    }
    film->frameCount = static_cast<int32_t>(chain.frameCount);
    if (chain.frameCount > 0) {
        auto *frames = static_cast<VornFilmFrame *>(LocalAlloc(LMEM_FIXED, static_cast<SIZE_T>(tableBytes)));
        if (frames == nullptr) {
            GlobalUnlock(film->body);
            return false;
        }
        uint32_t offset = firstFrameOffset;
        for (uint32_t i = 0; i < chain.frameCount; ++i) {
            const int32_t length = static_cast<int32_t>(LoadLE32(body + offset));
            frames[i] = {0, static_cast<int32_t>(offset), length};
            offset += static_cast<uint32_t>(length);
        }
        film->frames = frames;
    }
    GlobalUnlock(film->body);
    return true;
}

void SetPaletteAndShifts(VornFilm *film, const FilmLayout &layout, const uint8_t *data) {
    const uint32_t *w = layout.paleWords;
    film->xShift = static_cast<int32_t>(w[3] + w[5] - w[4]);
    film->yShift = static_cast<int32_t>(w[6]);
    film->bitsPerPixel = int32_t{1} << (w[3] & 31);
    const uint32_t expand = film->bitsPerPixel == 8 && (w[2] & 0x80) == 0 ? 1 : 0;
    // The palette words need not be aligned in the file.
    uint32_t words[256];
    for (uint32_t i = 0; i < layout.paletteWordCount; ++i)
        words[i] = LoadLE32(data + layout.paletteOffset + 4 * i);
    VornDIBPalette_Create(&film->filmPalette, words, film->bitsPerPixel < 8 ? film->bitsPerPixel : 8, expand);
    film->paletteEntry0 = VornDIBPalette_GetAsPaletteEntry(&film->filmPalette, w[0]);
    film->paletteEntry1 = VornDIBPalette_GetAsPaletteEntry(&film->filmPalette, w[1]);
}

// Sounds only when the film has both a sound table and events; "DIR1" is
// looked for only once "SOUN" was found.
void BuildSoundtrack(VornFilm *film, const void *data, uint32_t size) {
    const uint8_t *sounds = nullptr, *events = nullptr;
    uint32_t soundSize = 0, eventSize = 0;
    if (Chunk_Find(data, size, MakeTag("SOUN"), &sounds, &soundSize) == 0) return;
    if (Chunk_Find(data, size, MakeTag("DIR1"), &events, &eventSize) == 0) return;
    VornSoundtrack_Create(&film->soundtrack, sounds, soundSize, events, eventSize);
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

void VORNFILM_CALL VornFilm_Create2(VornFilm *film, const void *data, uint32_t size) {
    const auto *bytes = static_cast<const uint8_t *>(data);
    const FilmVerdict verdict = CheckFilmData(bytes, size);
    if (verdict.fault != FilmFault::None) {
        RefuseFilm(film);
        return;
    }
    const FilmLayout &layout = verdict.layout;

    film->body = Chunk_Copy(data, size, MakeTag("ZOLF"));
    if (film->body == nullptr) {
        RefuseFilm(film);
        return;
    }
    film->framePeriod = layout.hasRate
                            ? FramePeriodFromRate(layout.rateForm, layout.rateValue, layout.rateDivisor)
                            : kDefaultFramePeriod;
    SetPaletteAndShifts(film, layout, bytes);
    BuildSoundtrack(film, data, size);

    const auto *body = static_cast<const uint8_t *>(GlobalLock(film->body));
    const uint32_t bodyFlags = LoadLE32(body + 36);
    GlobalUnlock(film->body);
    film->bodyFlagBit3 = (bodyFlags >> 3) & 1;
    film->bodyFlagBit2 = (bodyFlags >> 2) & 1;
    film->bodySize = static_cast<uint32_t>(GlobalSize(film->body));
    ComputeFrameSize(film);
    if (!IndexFrames(film)) {
        HGLOBAL copy = film->body;
        VornSoundtrack_Discard(&film->soundtrack);
        VornDIBPalette_Discard(&film->filmPalette);
        RefuseFilm(film);
        GlobalFree(copy);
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
