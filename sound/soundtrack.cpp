// Exports VornSoundtrack_Init, _Create, _PlayFrame, _Discard.
// Soundtracks: a sound library and a copy of the event data, one frame record
// per frame, with a cursor that moves one record at a time as frames are
// shown in order.
#include <vornfilm/vornfilm.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "sound/log_rate.hpp"
#include <vornfilm/film_format.hpp>

namespace {

using namespace vornfilm::format;

constexpr int64_t kRecordFrame = kRecordFrameBytes;
constexpr int64_t kEvent = kEventBytes;

// A frame record that lies wholly inside the copy: its length word is there,
// is at least 8 and does not run past the end.
bool RecordAt(const VornSoundtrack *track, int64_t offset, int64_t &length) {
    if (offset < 0 || offset + kRecordLengthBytes > int64_t{track->eventSize}) return false;
    length = LoadLE32Signed(track->events + offset);
    return length >= kRecordFrame && offset + length <= int64_t{track->eventSize};
}

// Moves the cursor to the record of `frame`. Every step is checked; when one
// fails the cursor stays where it was and nothing is to be played.
bool SeekFrameRecord(VornSoundtrack *track, int32_t frame) {
    int64_t cursorFrame = track->cursorFrame;
    int64_t offset = track->cursorOffset;
    int64_t length = 0;
    if (frame != cursorFrame) {
        if (cursorFrame - frame == 1) {
            // One frame back: the closing word of the record before this one.
            if (offset < kRecordLengthBytes || offset > int64_t{track->eventSize}) return false;
            const int64_t previous = LoadLE32Signed(track->events + offset - kRecordLengthBytes);
            if (previous < kRecordFrame) return false;
            offset -= previous;
            cursorFrame -= 1;
        } else {
            if (frame < cursorFrame) cursorFrame = offset = 0;
            // Each step needs a whole record of at least 8 bytes, so the walk
            // ends within eventSize / 8 steps whatever the frame number.
            while (frame > cursorFrame) {
                if (!RecordAt(track, offset, length)) return false;
                offset += length;
                ++cursorFrame;
            }
        }
    }
    if (!RecordAt(track, offset, length)) return false;
    track->cursorFrame = static_cast<int32_t>(cursorFrame);
    track->cursorOffset = static_cast<int32_t>(offset);
    return true;
}

void PlayFrameRecord(VornSoundtrack *track) {
    const int64_t start = track->cursorOffset;
    const int64_t length = LoadLE32Signed(track->events + start);
    if (length < kEvent) return;
    const int64_t eventCount = length / kEvent;
    for (int64_t j = 0; j < eventCount; ++j) {
        const int64_t at = start + kRecordLengthBytes + kEvent * j;
        if (at + kEvent > int64_t{track->eventSize}) return;
        const uint8_t *event = track->events + at;
        const uint32_t first = LoadLE32(event + kEventBits);
        if (first & kEventMustBeClear) continue;
        const uint32_t soundNumber = first & 0xFFFFu;
        if (track->library.soundCount <= 0 || soundNumber >= uint32_t(track->library.soundCount)) continue;
        VornSound *sound = &track->library.sounds[soundNumber];
        const auto pan = static_cast<int32_t>(static_cast<int8_t>(first >> 24));
        const auto volume = static_cast<int32_t>(LoadLE32(event + kEventVolume) - uint32_t{kEventVolumeBias});
        const int32_t pitch =
            vornfilm::sound::PitchForRateCode(LoadLE32Signed(event + kEventRate), sound->sampleRate);
        const int32_t duration = LoadLE32Signed(event + kEventDuration);
        (void)VornSound_PlayEx(sound, pan, volume, pitch, duration);
    }
}

} // namespace

extern "C" {

void VORNFILM_CALL VornSoundtrack_Init(VornSoundtrack *track) {
    VornSoundLib_Init(&track->library);
    track->events = nullptr;
    track->eventSize = 0;
    track->cursorFrame = 0;
    track->cursorOffset = 0;
}

void VORNFILM_CALL VornSoundtrack_Create(VornSoundtrack *track, const void *soundData, uint32_t soundSize,
                                         const void *eventData, uint32_t eventSize) {
    (void)VornSoundLib_Create(&track->library, soundData, soundSize);
    // At least one byte, so that an empty copy is still a copy.
    auto *copy = static_cast<uint8_t *>(std::malloc(eventSize != 0 ? eventSize : 1));
    track->events = copy;
    track->eventSize = copy != nullptr ? eventSize : 0;
    if (copy != nullptr && eventSize != 0) std::memcpy(copy, eventData, eventSize);
}

void VORNFILM_CALL VornSoundtrack_PlayFrame(VornSoundtrack *track, int32_t frame) {
    if (track->events == nullptr) return;
    if (SeekFrameRecord(track, frame)) PlayFrameRecord(track);
}

void VORNFILM_CALL VornSoundtrack_Discard(VornSoundtrack *track) {
    VornSoundLib_Discard(&track->library);
    std::free(track->events);
    track->events = nullptr;
}

} // extern "C"
