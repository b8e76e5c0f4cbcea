// WAV files read through libsndfile and written by our own writer;
// resampling through libsoxr.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <cstdio>

namespace vornfilm::cli {

struct Audio {
    uint32_t rate = 0;
    uint32_t channels = 1;
    std::vector<int16_t> samples; // interleaved, left first
    size_t Frames() const { return channels ? samples.size() / channels : 0; }
};

// Any sound file libsndfile reads, as 16-bit samples at the level it has
// (floats -1..1 at full scale, clipped); more than two channels are mixed
// down to one, with a note. Throws InputError naming the file and the fault.
Audio ReadWav(const std::string &path);

// The same, where a sound of no samples is as good as any: a film's own
// sound, unpacked and read back. The duration limit still applies.
Audio ReadFilmSound(const std::string &path);

// The header of a 16-bit PCM WAV file of `frames` sample frames: the plain
// form (format tag 1, 44 bytes) that every reader takes, or RF64 (with its
// ds64 chunk, 80 bytes) once the data passes what 32-bit sizes hold.
std::vector<uint8_t> WavHeader(uint32_t rate, uint32_t channels, uint64_t frames);

// A 16-bit PCM WAV file written in blocks, so that no sound is held whole.
// Its length is given first, so that the header is right from the first
// byte: a pipe or a device takes the file as it is. Throws InputError when
// it cannot be written.
class WavWriter {
  public:
    // Errors name `shownAs` when given (the user's name for a temporary file).
    WavWriter(const std::string &path, uint32_t rate, uint32_t channels, uint64_t frames,
              const std::string &shownAs = {});
    ~WavWriter();
    WavWriter(const WavWriter &) = delete;
    WavWriter &operator=(const WavWriter &) = delete;

    void Write(const int16_t *samples, size_t frames); // interleaved, left first
    void Close();                                      // completes the file; nothing is final before it

  private:
    std::string path_;
    uint32_t channels_;
    uint64_t left_; // frames still to come
    std::FILE *file_ = nullptr;
};

// A 16-bit PCM WAV file. Throws InputError when it cannot be written, naming
// `shownAs` when given.
void WriteWav(const std::string &path, const Audio &audio, const std::string &shownAs = {});

// The same sound at another rate (high-quality resampling).
Audio Resample(const Audio &audio, uint32_t rate);

// One channel: the mean of the channels.
Audio Mono(const Audio &audio);

} // namespace vornfilm::cli
