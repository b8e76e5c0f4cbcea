// WAV files through the RIFF functions of winmm (mmio), read from memory.
// Resampling has no counterpart on Windows here: a rate other than the
// sound's own is refused with a message.
#include "formats/wav_file.hpp"

#include <windows.h>

#include <mmreg.h>
#include <mmsystem.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "host/limits.hpp"
#include "host/media_error.hpp"
#include "render/loaded_film.hpp"

namespace vornfilm::cli {
namespace {

// Closes the handle on every way out of ReadWav, throws included. It is declared after the byte
// vector there, so it closes before the memory it reads from is freed.
struct MmioClose {
    HMMIO file;
    ~MmioClose() {
        if (file) mmioClose(file, 0);
    }
};

// WAVE_FORMAT_EXTENSIBLE: the format tag proper is the first word of its subformat.
constexpr uint16_t extensibleFormat = 0xFFFE;

} // namespace

// Walks the RIFF chunks, first the format and then the data, and turns each sample into a signed
// 16-bit one, with channels interleaved as in the file. One or two channels are kept.
Audio ReadWav(const std::string &path) {
    std::vector<uint8_t> bytes = ReadFileBytes(path);
    const std::string notWav =
        path + ": not a sound file that can be read; vornfilm.exe reads PCM and float WAV files";
    // A RIFF header alone takes 12 bytes, and the upper bound keeps the size within the signed
    // LONG of cchBuffer.
    if (bytes.size() < 12 || bytes.size() > 0x7FFFFFFF) throw InputError(notWav);
    MMIOINFO info{};
    // With FOURCC_MEM and a buffer given, mmio reads the vector in place, so `bytes` must not be
    // resized while the file is open.
    info.fccIOProc = FOURCC_MEM;
    info.pchBuffer = reinterpret_cast<HPSTR>(bytes.data());
    info.cchBuffer = LONG(bytes.size());
    MmioClose file{mmioOpenW(nullptr, &info, MMIO_READ)};
    if (!file.file) throw InputError(notWav);
    MMCKINFO riff{};
    riff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    if (mmioDescend(file.file, &riff, nullptr, MMIO_FINDRIFF) != MMSYSERR_NOERROR) throw InputError(notWav);
    MMCKINFO chunk{};
    chunk.ckid = mmioFOURCC('f', 'm', 't', ' ');
    if (mmioDescend(file.file, &chunk, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR || chunk.cksize < 16)
        throw InputError(notWav);
    // Takes at most the 40 bytes of an extensible header; bytes that a shorter chunk lacks stay
    // zero.
    uint8_t format[40]{};
    const LONG formatSize = LONG(std::min<DWORD>(chunk.cksize, sizeof format));
    if (mmioRead(file.file, reinterpret_cast<HPSTR>(format), formatSize) != formatSize)
        throw InputError(notWav);
    // Moves to the end of the format chunk, since the search for the data chunk starts from the
    // current position.
    mmioAscend(file.file, &chunk, 0);
    // Fields are little-endian: bytes 0x44 0xAC read as 0xAC44, or 44100.
    auto u16 = [&](size_t at) { return uint16_t(format[at] | format[at + 1] << 8); };
    auto u32 = [&](size_t at) { return uint32_t(u16(at)) | uint32_t(u16(at + 2)) << 16; };
    uint16_t tag = u16(0);
    if (tag == extensibleFormat && formatSize >= 40) tag = u16(24);
    const uint32_t channels = u16(2), rate = u32(4), bits = u16(14);
    // Only whole-byte sample sizes pass, so with at least one channel frameBytes below is exact
    // and never zero.
    const bool pcm = tag == WAVE_FORMAT_PCM && (bits == 8 || bits == 16 || bits == 24 || bits == 32);
    const bool floats = tag == WAVE_FORMAT_IEEE_FLOAT && (bits == 32 || bits == 64);
    if (!pcm && !floats) throw InputError(notWav);
    if (channels < 1) throw InputError(path + ": the sound has no channels");
    if (rate == 0) throw InputError(path + ": no sample rate");

    chunk = MMCKINFO{};
    chunk.ckid = mmioFOURCC('d', 'a', 't', 'a');
    if (mmioDescend(file.file, &chunk, &riff, MMIO_FINDCHUNK) != MMSYSERR_NOERROR) throw InputError(notWav);
    const uint32_t frameBytes = channels * bits / 8;
    CheckSoundSeconds(path, double(chunk.cksize / frameBytes) / rate);
    // Counts the bytes from the start of the sound to the end of the file: 1000 bytes with the
    // sound at 44 leave 956. The min keeps the unsigned subtraction from wrapping.
    const DWORD available = DWORD(bytes.size()) - std::min<DWORD>(DWORD(bytes.size()), chunk.dwDataOffset);
    if (chunk.cksize > available)
        throw InputError(path + ": truncated: the header gives " + std::to_string(chunk.cksize) +
                         " bytes of sound but the file holds " + std::to_string(available));
    // An incomplete frame at the end is dropped: 10 bytes at 4 a frame give 2 frames.
    const uint32_t frames = chunk.cksize / frameBytes;
    if (frames == 0) throw InputError(path + ": the sound holds no samples");
    // Caps the samples of all channels together at 2^28; dividing the limit instead of multiplying
    // the frames avoids overflow.
    if (frames > (uint32_t(1) << 28) / channels) throw InputError(path + ": sound too long");
    std::vector<uint8_t> data(size_t(frames) * frameBytes);
    if (mmioRead(file.file, reinterpret_cast<HPSTR>(data.data()), LONG(data.size())) != LONG(data.size()))
        throw InputError(path + ": damaged sound file");
    Audio audio;
    audio.rate = rate;
    audio.channels = channels;
    audio.samples.resize(size_t(frames) * channels);
    // Bytes in one sample of one channel. With 24 bits this is 3, and the last two bytes of each
    // sample are kept.
    const size_t step = bits / 8;
    for (size_t i = 0; i < audio.samples.size(); ++i) {
        const uint8_t *p = &data[i * step];
        int16_t sample = 0;
        if (floats) {
            // -1..1 at full scale (1 is 32768), clipped rather than wrapped.
            double v = 0;
            if (bits == 32) {
                float f;
                // Copied out because the byte buffer promises no alignment for a float.
                std::memcpy(&f, p, 4);
                v = f;
            } else {
                std::memcpy(&v, p, 8);
            }
            // NaN and infinities become silence, as a NaN would pass through the clamp into an
            // undefined conversion. 0.5 gives 16384, and 1.0 gives 32768, clamped to 32767.
            v = std::isfinite(v) ? std::round(v * 32768.0) : 0.0;
            sample = int16_t(std::clamp(v, -32768.0, 32767.0));
        } else if (bits == 8) {
            // 0 becomes -32768, 128 becomes 0 and 255 becomes 32512.
            sample = int16_t((p[0] - 128) * 256); // unsigned bytes, to the top of 16 bits
        } else {
            // The top 16 bits of wider samples.
            sample = int16_t(uint16_t(p[step - 2] | p[step - 1] << 8));
        }
        audio.samples[i] = sample;
    }
    if (audio.channels > 2) {
        std::fprintf(stderr, "vornfilm: note: %s has %u channels, mixed down to one\n", path.c_str(),
                     audio.channels);
        audio = Mono(audio);
    }
    return audio;
}

// A matching rate returns a copy of the sound unchanged.
Audio Resample(const Audio &audio, uint32_t rate) {
    if (rate != audio.rate)
        throw InputError("vornfilm.exe does not resample sounds (--rate " + std::to_string(rate) + " for a " +
                         std::to_string(audio.rate) + " Hz sound); resample the WAV file first");
    return audio;
}

} // namespace vornfilm::cli
