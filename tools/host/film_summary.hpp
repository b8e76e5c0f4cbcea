// The figures of a film file that a host can learn: from the film checker,
// from the film record after loading, and from the sound table and soundtrack
// events the film carries.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <vornfilm/film_check.hpp>

namespace vornfilm::cli {

struct SoundSummary {
    std::string kind;     // "vidc", "adpcm" or "pcm"
    uint32_t rate = 0;    // Hz, as the library plays it
    uint64_t samples = 0; // per channel
    uint32_t channels = 1;
    uint32_t bitsPerSample = 16; // of the decoded samples
    double seconds = 0;
    // The table entry as stored.
    uint32_t dataOffset = 0, dataLength = 0;
    int32_t storedRate = 0;   // Hz in "WAV3", a logarithmic code in "WAV1" and "WAV2"
    int32_t format = 0;       // "WAV3" only
    uint32_t formatFlags = 1; // what the library makes of it: bit 0 16-bit, bit 1 stereo
};

// One soundtrack event with its fields as stored.
struct EventSummary {
    uint32_t frame = 0; // of the frame record it is in
    uint16_t sound = 0; // soundNumber
    uint8_t bits = 0;   // eventBits: any of bits 1-7 set and the event is skipped
    int8_t pan = 0;
    int32_t volumeCode = 0; // volume + 256
    int32_t pitchCode = 0;  // 0: the sound's own rate; else a logarithmic rate code
    int32_t duration = 0;   // twentieths of a second, 255 for the whole sound
    bool Plays() const { return (bits & 0xFE) == 0; }
};

struct FilmSummary {
    uint64_t fileSize = 0;
    std::vector<ChunkInfo> chunks;
    bool loadable = false;
    std::string refusal; // why the library refuses the film; empty when it loads

    // Set only when loadable.
    int32_t frameCount = 0;
    int32_t framePeriod = 0; // ms
    int32_t frameWidth = 0, frameHeight = 0;
    int32_t displayWidth = 0, displayHeight = 0;
    int32_t bitsPerPixel = 0;
    int32_t xShift = 0, yShift = 0;
    uint32_t paletteColours = 0;
    uint32_t paletteEntry0 = 0, paletteEntry1 = 0;
    uint32_t bodyFlagBit2 = 0, bodyFlagBit3 = 0;

    std::string soundTable; // "WAV1", "WAV2", "WAV3" or empty
    std::vector<SoundSummary> sounds;
    bool hasSoundtrack = false;
    uint32_t eventFrames = 0;            // frame records that hold at least one event
    uint32_t events = 0;                 // events that play (reserved bits clear)
    uint32_t eventRecords = 0;           // frame records read
    std::vector<EventSummary> eventList; // every event of every record, skipped ones too

    // With verification: every frame's code stream read, the damaged ones listed.
    bool verified = false;
    std::vector<FrameFault> damagedFrames;
};

// `verify`: also read every frame's code stream (VerifyFrames).
FilmSummary SummariseFilm(std::span<const uint8_t> file, bool verify = false,
                          const std::string &path = "FILE");

// Why a film is refused, in one phrase for the user: the checker's reason
// ("not a film: ..." as it stands, anything else after "refused: "), and
// where the chunks stop when they stop short of the end of the file.
// A file of another kind (a GIF, a PNG, a WAV...) says what it is, and how a
// film is made of it; `path` names it in that command.
std::string RefusalText(const FilmCheck &check, std::span<const uint8_t> file, const std::string &path);

// The rate in Hz that a logarithmic code stands for, as the library rounds it.
uint32_t LogRateHz(int32_t code);

// The semitones the library plays an event's sound away from its own rate
// (0 for a pitch code of 0 and when either rate is 0).
int32_t EventPitch(int32_t pitchCode, uint32_t soundRate);

// The frame rate a period stands for, 0 for a period of 0.
double FramesPerSecond(int32_t periodMs);

// How long the film plays: its frames at its period, or at the 125 ms that
// players keep for a period of 0.
int64_t DurationMs(const FilmSummary &summary);

} // namespace vornfilm::cli
