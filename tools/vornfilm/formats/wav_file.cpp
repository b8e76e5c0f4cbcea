#include "formats/wav_file.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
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

} // namespace

Audio ReadWav(const std::string &path) {
    SF_INFO info{};
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) throw InputError(path + ": " + std::strerror(errno));
    std::unique_ptr<SNDFILE, SndClose> file(sf_open_fd(fd, SFM_READ, &info, true));
    if (!file)
        throw InputError(path + ": not a sound file that can be read (" + sf_strerror(nullptr) +
                         "); give a WAV, FLAC, Ogg or similar");
    if (info.channels < 1) throw InputError(path + ": the sound has no channels");
    if (info.samplerate <= 0) throw InputError(path + ": no sample rate");
    CheckSoundSeconds(path, double(info.frames) / info.samplerate);
    if (info.frames <= 0) throw InputError(path + ": the sound holds no samples");
    // libsndfile reads what a cut-off file holds and only logs the shortfall.
    char log[4096] = {};
    sf_command(file.get(), SFC_GET_LOG_INFO, log, sizeof log);
    for (const char *line = log; line && *line;
         line = std::strchr(line, '\n') ? std::strchr(line, '\n') + 1 : nullptr) {
        unsigned long promised = 0, held = 0;
        if (std::sscanf(line, "data : %lu (should be %lu)", &promised, &held) == 2 && held < promised)
            throw InputError(path + ": truncated: the header gives " + std::to_string(promised) +
                             " bytes of sound but the file holds " + std::to_string(held));
    }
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
            const double v = std::isfinite(values[i]) ? std::round(values[i] * 32768.0) : 0.0;
            audio.samples[i] = int16_t(std::clamp(v, -32768.0, 32767.0));
        }
    } else {
        read = sf_readf_short(file.get(), audio.samples.data(), info.frames);
    }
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

WavWriter::WavWriter(const std::string &path, uint32_t rate, uint32_t channels, const std::string &shownAs)
    : path_(shownAs.empty() ? path : shownAs), channels_(channels) {
    SF_INFO info{};
    info.samplerate = int(rate);
    info.channels = int(channels);
    info.format = SF_FORMAT_RF64 | SF_FORMAT_PCM_16;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) throw InputError(WriteFailure(path_, errno));
    file_ = sf_open_fd(fd, SFM_WRITE, &info, true);
    if (!file_) throw InputError("cannot write " + path_ + ": " + sf_strerror(nullptr));
    // A plain WAV header for whatever stays below 4 GB, as players expect.
    sf_command(file_, SFC_RF64_AUTO_DOWNGRADE, nullptr, SF_TRUE);
}

WavWriter::~WavWriter() {
    if (file_) sf_close(file_);
}

void WavWriter::Write(const int16_t *samples, size_t frames) {
    if (frames == 0) return;
    errno = 0;
    if (sf_writef_short(file_, samples, sf_count_t(frames)) != sf_count_t(frames))
        throw InputError(errno ? WriteFailure(path_, errno)
                               : "cannot write " + path_ + ": " + sf_strerror(file_));
}

void WavWriter::Close() {
    SNDFILE *raw = file_;
    file_ = nullptr;
    errno = 0;
    if (raw && sf_close(raw) != 0) throw InputError(WriteFailure(path_, errno));
}

void WriteWav(const std::string &path, const Audio &audio, const std::string &shownAs) {
    WavWriter writer(path, audio.rate, audio.channels, shownAs);
    writer.Write(audio.samples.data(), audio.Frames());
    writer.Close();
}

Audio Resample(const Audio &audio, uint32_t rate) {
    if (rate == audio.rate || audio.samples.empty()) {
        Audio same = audio;
        same.rate = rate;
        return same;
    }
    const double ratio = double(rate) / audio.rate;
    Audio out;
    out.rate = rate;
    out.channels = audio.channels;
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
