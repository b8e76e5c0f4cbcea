// Films made with the film writer for the web player's tests and its demo,
// each with the picture the player must show for every frame, worked out from
// how the film was made (not from the library).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <vornfilm/writer.hpp>

namespace vornweb {

struct MadeFilm {
    std::string name;
    std::vector<uint8_t> file;
    int bitsPerPixel = 8;
    int32_t frameCount = 0;
    int32_t periodMs = 0;
    int32_t displayWidth = 0;
    int32_t displayHeight = 0;
    // Per frame: red, green and blue of every display pixel, top row first.
    std::vector<std::vector<uint8_t>> pictures;
};

// A film of a few frames at one depth, with a distinct pattern in each frame;
// xShift 2 shows every pixel twice as wide, yShift 2 twice as tall; at 8
// bits or fewer, colourShift moves the colours along the test colours.
MadeFilm MakePatternFilm(int bitsPerPixel, int32_t width, int32_t height, int32_t xShift, int32_t frames,
                         int32_t yShift = 0, uint32_t colourShift = 0);

// Frames of flat colours with a PCM tone that starts at frame `soundFrame`
// (centre, full volume, played whole): a square wave of 10 samples up and 10
// down at 8000 Hz, `toneSamples` long; periodMs from a frames-per-second rate.
struct SoundFilm {
    MadeFilm film;
    int32_t soundFrame = 0;
    uint32_t toneSamples = 0; // at toneRate
    uint32_t toneRate = 8000;
};
SoundFilm MakeSoundFilm(int32_t frames, uint32_t framesPerSecond, int32_t soundFrame,
                        uint32_t toneSamples = 2000);

// The demo: moving shapes over a scrolling pattern, with a soundtrack of
// synthesised VIDC, ADPCM and PCM sounds.
std::vector<uint8_t> MakeDemoFilm();

// Files the player must refuse, each with a short name and how its reason
// begins (empty: the film checker's reason, as it stands).
struct RefusedFile {
    std::string name;
    std::vector<uint8_t> file;
    std::string reason;
};
std::vector<RefusedFile> MakeRefusedFiles();

} // namespace vornweb
