// vornfilm film writer: makes film files that the library plays.
//
// Not part of the library's C interface; a C++ companion (library
// vornfilm_writer) for tools, tests and hosts that make films.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace vornfilm {

// Thrown for a description the format cannot hold (bad depth, wrong pixel
// buffer size, sound number out of range...).
class WriterError : public std::invalid_argument {
  public:
    using std::invalid_argument::invalid_argument;
};

// Frame timing as the "RATE" chunk holds it.
enum class RateForm : uint32_t {
    Hundredths = 0, // value: hundredths of a second per frame
    PerSecond = 1,  // value: frames per second
    Ratio = 2,      // value / divisor: seconds per frame
};

struct FrameRate {
    bool present = true; // false: no "RATE" chunk (players use 125 ms)
    RateForm form = RateForm::PerSecond;
    uint32_t value = 8;
    uint32_t divisor = 1;
};

// A chunk written as given, before the film body.
struct RawChunk {
    std::string tag; // exactly four characters
    std::vector<uint8_t> data;
};

struct FilmDescription {
    int32_t width = 0;    // frame width in pixels
    int32_t height = 0;   // frame height in pixels
    int bitsPerPixel = 8; // 1, 4, 8, 16 or 32
    // Pixels are shown doubled along an axis whose shift is 2 or more.
    int32_t xShift = 0;
    int32_t yShift = 0;
    FrameRate rate;
    // Palette words (blue in bits 24-31, green 16-23, red 8-15): 2 at 1 bit,
    // 16 at 4 bits, 256 at 8, 16 and 32 bits. At 8 bits, 16 words mean base
    // colours that the player expands to 256. Empty: a grey ramp.
    std::vector<uint32_t> palette;
    uint32_t entryIndex0 = 0;
    uint32_t entryIndex1 = 0;
    uint32_t bodyFlags = 0;
    std::vector<RawChunk> extraChunks; // e.g. "SOUN" and "DIR1" from AddSoundtrack
};

// One frame's pixels: rows top first, each (bitsPerPixel * width + 7) / 8
// bytes with no padding, laid out as in a device-independent bitmap: at 1 and
// 4 bits the leftmost pixel is in the highest bits of its byte; 16-bit pixels
// are little-endian 5-5-5 words with red in bits 0-4; 32-bit pixels are
// little-endian words with red in bits 0-7, green 8-15, blue 16-23.
using FramePixels = std::vector<uint8_t>;

// The whole film file. Throws WriterError.
std::vector<uint8_t> WriteFilm(const FilmDescription &film, std::span<const FramePixels> frames);

// One compressed frame (its length word, the code stream and nothing after)
// from the decoded byte sequence in the film's own byte order.
std::vector<uint8_t> EncodeFrameStream(std::span<const uint8_t> decoded);

// One frame's pixels, laid out as FramePixels for this film, compressed as
// WriteFilm compresses them. Throws WriterError.
std::vector<uint8_t> EncodeFilmFrame(const FilmDescription &film, std::span<const uint8_t> pixels);

// The whole film from frames already compressed (by EncodeFilmFrame or
// EncodeFrameStream): film frame i is streams[order[i]], so a picture shown
// for several frames is held once. The same bytes as WriteFilm with the
// frames' pixels. Throws WriterError.
std::vector<uint8_t> WriteFilmStreams(const FilmDescription &film,
                                      std::span<const std::vector<uint8_t>> streams,
                                      std::span<const uint32_t> order);

// Bytes of one row in a frame of this depth and width.
uint32_t FrameRowBytes(int bitsPerPixel, int32_t width);

// ---- Sound ----

// Logarithmic rate code (1/4096 octave above 256 Hz) nearest to hz.
int32_t RateToLogCode(double hz);

enum class SoundKind { Vidc, Adpcm, Pcm };

struct SoundSource {
    SoundKind kind = SoundKind::Pcm;
    uint32_t sampleRate = 22050; // Hz
    // Vidc and Adpcm: mono samples, encoded by the writer. Pcm: used when
    // pcmBytes is empty, written as 16-bit mono.
    std::vector<int16_t> samples;
    // Pcm only: bytes as they are, in the layout that formatFlags gives
    // (bit 0: 16-bit, bit 1: two channels).
    std::vector<uint8_t> pcmBytes;
    uint32_t formatFlags = 1;
};

// Sound table forms: WAV1 holds VIDC sounds, WAV2 ADPCM sounds, both with
// logarithmic rates; WAV3 mixes all kinds with rates in Hz.
enum class SoundTableForm { Wav1, Wav2, Wav3 };

struct SoundEvent {
    uint16_t sound = 0;     // index into the sound table
    int8_t pan = 0;         // -127 left .. 127 right
    int32_t volume = 127;   // 0 .. 127
    uint32_t rateHz = 0;    // 0: the sound's own rate; else the rate asked for
    int32_t duration = 255; // twentieths of a second; 255: the whole sound once
};

struct Soundtrack {
    SoundTableForm form = SoundTableForm::Wav3;
    std::vector<SoundSource> sounds;
    std::vector<std::vector<SoundEvent>> frameEvents; // one list per frame, from frame 0
};

// Encoders, inverse to the library's decoders.
std::vector<uint8_t> EncodeVidc(std::span<const int16_t> samples);  // nearest table value
std::vector<uint8_t> EncodeAdpcm(std::span<const int16_t> samples); // IMA ADPCM, high nibble first

// "SOUN" data (a chunk area holding one sound table) and "DIR1" data (one
// frame record per frame, frameCount of them). Throw WriterError.
std::vector<uint8_t> BuildSoundChunkData(const Soundtrack &track);
std::vector<uint8_t> BuildEventChunkData(const Soundtrack &track, size_t frameCount);

// Appends "SOUN" and "DIR1" chunks for the soundtrack to film.extraChunks.
void AddSoundtrack(FilmDescription &film, const Soundtrack &track, size_t frameCount);

} // namespace vornfilm
