/*
 * Loads sound files into interleaved 16-bit samples, writes such samples out as PCM WAV, and
 * changes their rate. Both readers share one path that checks the header's figures before it
 * allocates, then decodes, then compares what came out with what was promised. Writing runs the
 * other way: the header is built from a frame count given in advance, blocks are appended after
 * it, and closing checks that the count was met exactly. That count is the state the writer's
 * methods share, so the blocks must add up to it before the close. Bad files and failed writes
 * raise InputError, while a caller's wrong count raises logic_error.
 */
#include "formats/wav_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <stdexcept>
#include <unistd.h>
#include <vector>

#include <sndfile.h>
#include <soxr.h>

#include "host/limits.hpp"
#include "host/media_error.hpp"
#include "system/output_file.hpp"

namespace vornfilm::cli {
namespace {

struct SndClose {
    void operator()(SNDFILE *f) const { sf_close(f); }
};

Audio ReadSound(const std::string &path, bool empty) {
    SF_INFO info{};
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) throw InputError(path + ": " + std::strerror(errno));
    std::unique_ptr<SNDFILE, SndClose> file(sf_open_fd(fd, SFM_READ, &info, true));
    if (!file)
        throw InputError(path + ": not a sound file that can be read (" + sf_strerror(nullptr) +
                         "); give a WAV, FLAC, Ogg or similar");
    if (info.channels < 1) throw InputError(path + ": the sound has no channels");
    if (info.samplerate <= 0) throw InputError(path + ": no sample rate");
    // The rate was checked above, so this division cannot be by zero.
    CheckSoundSeconds(path, double(info.frames) / info.samplerate);
    if (info.frames <= 0 && !empty) throw InputError(path + ": the sound holds no samples");
    // Reached by a negative count only when empty sounds are allowed; it must not get as far as
    // the conversion to size_t below.
    if (info.frames < 0) throw InputError(path + ": the sound holds no samples");
    // libsndfile reads what a cut-off file holds and only logs the shortfall.
    char log[4096] = {};
    sf_command(file.get(), SFC_GET_LOG_INFO, log, sizeof log);
    // Looks at the log line by line. "data : 4000 (should be 1000)" gives promised 4000 and held
    // 1000, so the file is refused; a file holding more than its header says passes.
    for (const char *line = log; line && *line;
         line = std::strchr(line, '\n') ? std::strchr(line, '\n') + 1 : nullptr) {
        unsigned long promised = 0, held = 0;
        if (std::sscanf(line, "data : %lu (should be %lu)", &promised, &held) == 2 && held < promised)
            throw InputError(path + ": truncated: the header gives " + std::to_string(promised) +
                             " bytes of sound but the file holds " + std::to_string(held));
    }
    // At most 2^28 samples over all channels, so 134217728 frames in stereo. Dividing the limit
    // instead of multiplying the frames keeps the test itself from overflowing.
    if (info.frames > (int64_t(1) << 28) / info.channels) throw InputError(path + ": sound too long");
    Audio audio;
    audio.rate = uint32_t(info.samplerate);
    audio.channels = uint32_t(info.channels);
    audio.samples.resize(size_t(info.frames) * audio.channels);
    sf_count_t read = 0;
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    if (subtype == SF_FORMAT_FLOAT || subtype == SF_FORMAT_DOUBLE) {
        // Floats are -1..1: scaled as integer samples are read (1 is 32768),
        // clipped rather than wrapped. libsndfile's own scaling would
        // normalise to the file's peak and so change the level.
        std::vector<double> values(audio.samples.size());
        read = sf_readf_double(file.get(), values.data(), info.frames);
        for (size_t i = 0; i < values.size(); ++i) {
            // 0.5 becomes 16384, and 1.0 becomes 32768, which the clamp lowers to 32767. NaN and
            // infinities become silence, since converting NaN to an integer is undefined.
            const double v = std::isfinite(values[i]) ? std::round(values[i] * 32768.0) : 0.0;
            audio.samples[i] = int16_t(std::clamp(v, -32768.0, 32767.0));
        }
    } else {
        read = sf_readf_short(file.get(), audio.samples.data(), info.frames);
    }
    // Tested before the shortfall, because a decoding error can also cut the read short and should
    // be reported as damage.
    if (read < 0 || sf_error(file.get()) != SF_ERR_NO_ERROR)
        throw InputError(path + ": damaged sound file (" + sf_strerror(file.get()) + ")");
    if (read < info.frames)
        throw InputError(path + ": truncated: the header promises " + std::to_string(info.frames) +
                         " samples a channel but the file holds " + std::to_string(read));
    if (audio.channels > 2) {
        std::fprintf(stderr, "vornfilm: note: %s has %u channels, mixed down to one\n", path.c_str(),
                     audio.channels);
        audio = Mono(audio);
    }
    return audio;
}

} // namespace

Audio ReadWav(const std::string &path) {
    return ReadSound(path, false);
}

Audio ReadFilmSound(const std::string &path) {
    return ReadSound(path, true);
}

std::vector<uint8_t> WavHeader(uint32_t rate, uint32_t channels, uint64_t frames) {
    std::vector<uint8_t> h;
    h.reserve(80);
    const auto tag = [&h](const char *text) {
        for (int i = 0; i < 4; ++i)
            h.push_back(uint8_t(text[i]));
    };
    // Lowest byte first: 4036 in 4 bytes is C4 0F 00 00.
    const auto word = [&h](uint64_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            h.push_back(uint8_t(value >> (8 * i)));
    };
    const uint64_t data = frames * channels * 2;
    // The RIFF size counts the 36 header bytes after it as well as the data, so that sum must fit
    // 32 bits: 4294967259 bytes of data is the last plain size. 1000 stereo frames make 4000 bytes
    // and a RIFF size of 4036.
    const bool large = data > 0xFFFFFFFFu - 36;
    tag(large ? "RF64" : "RIFF");
    // In RF64 the 32-bit sizes are all ones, which sends the reader to ds64 for the real ones.
    word(large ? 0xFFFFFFFFu : 36 + data, 4);
    tag("WAVE");
    if (large) {
        tag("ds64");
        word(28, 4);
        word(72 + data, 8); // the RIFF size: the file less its first 8 bytes
        word(data, 8);
        word(frames, 8);
        word(0, 4); // no table of other sizes
    }
    tag("fmt ");
    word(16, 4);
    word(1, 2); // PCM
    word(channels, 2);
    word(rate, 4);
    word(uint64_t(rate) * channels * 2, 4);
    word(channels * 2, 2);
    word(16, 2);
    tag("data");
    word(large ? 0xFFFFFFFFu : data, 4);
    return h;
}

WavWriter::WavWriter(const std::string &path, uint32_t rate, uint32_t channels, uint64_t frames,
                     const std::string &shownAs)
    : path_(shownAs.empty() ? path : shownAs), channels_(channels), left_(frames) {
    file_ = std::fopen(path.c_str(), "wb");
    if (!file_) throw InputError(WriteFailure(path_, errno));
    const std::vector<uint8_t> header = WavHeader(rate, channels, frames);
    // Cleared so that a failure that sets no errno is not reported with a stale one.
    errno = 0;
    if (std::fwrite(header.data(), 1, header.size(), file_) != header.size())
        throw InputError(WriteFailure(path_, errno));
}

WavWriter::~WavWriter() {
    if (file_) std::fclose(file_);
}

void WavWriter::Write(const int16_t *samples, size_t frames) {
    if (frames == 0) return;
    // Checked before anything is written, so a refused block leaves both the file and the count
    // unchanged.
    if (frames > left_) throw std::logic_error("more sound than the WAV header announced");
    left_ -= frames;
    // Little-endian on every platform we build for, as the file wants.
    const size_t count = frames * channels_;
    errno = 0;
    if (std::fwrite(samples, sizeof(int16_t), count, file_) != count)
        throw InputError(WriteFailure(path_, errno));
}

void WavWriter::Close() {
    std::FILE *raw = file_;
    // Given up first, so that the destructor cannot close the file a second time when something
    // below throws. A repeated call does nothing.
    file_ = nullptr;
    if (!raw) return;
    if (left_ != 0) {
        std::fclose(raw);
        throw std::logic_error("less sound than the WAV header announced");
    }
    errno = 0;
    const bool flushed = std::fflush(raw) == 0;
    // Kept because fclose may overwrite errno. The fclose stands first in the condition below so
    // that it runs even after a failed flush.
    const int error = errno;
    if (std::fclose(raw) != 0 || !flushed) throw InputError(WriteFailure(path_, flushed ? errno : error));
}

void WriteWav(const std::string &path, const Audio &audio, const std::string &shownAs) {
    WavWriter writer(path, audio.rate, audio.channels, audio.Frames(), shownAs);
    writer.Write(audio.samples.data(), audio.Frames());
    writer.Close();
}

Audio Resample(const Audio &audio, uint32_t rate) {
    // An empty sound only takes the new rate, and its old rate, which may be 0, is never divided
    // by.
    if (rate == audio.rate || audio.samples.empty()) {
        Audio same = audio;
        same.rate = rate;
        return same;
    }
    const double ratio = double(rate) / audio.rate;
    Audio out;
    out.rate = rate;
    out.channels = audio.channels;
    // Room for the rounded-up length and one frame more: 1000 frames from 44100 to 48000 come to
    // 1088.4, so 1090 are reserved. The surplus is cut off below, once soxr has reported how many
    // it made.
    const size_t outFrames = size_t(std::ceil(double(audio.Frames()) * ratio)) + 1;
    out.samples.resize(outFrames * audio.channels);
    const soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
    const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
    size_t done = 0;
    const soxr_error_t error =
        soxr_oneshot(audio.rate, rate, audio.channels, audio.samples.data(), audio.Frames(), nullptr,
                     out.samples.data(), outFrames, &done, &io, &quality, nullptr);
    if (error) throw InputError(std::string("cannot resample: ") + error);
    out.samples.resize(done * audio.channels);
    return out;
}

} // namespace vornfilm::cli
