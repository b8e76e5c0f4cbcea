// Exports VornSound_Play, _PlayEx, _StopPlaying, _CheckPlaying.
// The playback channel: one wave-output device, one current sound and two
// wave headers for the whole process. The device plays on its own; the
// channel learns that a sound has ended only by reading WHDR_DONE when the
// host polls.
#include <vornfilm/vornfilm.h>

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "sound/playback.hpp"
#include "sound/volume_word.hpp"

namespace {

constexpr UINT kHeaderSize = sizeof(WAVEHDR);
constexpr UINT kHeaderBlockFlags = GMEM_MOVEABLE | GMEM_DDESHARE;
constexpr int32_t kWholeSoundOnce = 255;

// Module state: all zero when the library is loaded.
HWAVEOUT waveOutHandle = nullptr;
VornSound *currentSound = nullptr;
HGLOBAL mainHeaderBlock = nullptr;
WAVEHDR *mainHeader = nullptr;
HGLOBAL loopHeaderBlock = nullptr;
WAVEHDR *loopHeader = nullptr;

// The device sets dwFlags from a thread of its own, so the channel reads the
// word atomically.
DWORD ReadHeaderFlags(WAVEHDR *header) {
#if defined(__GNUC__) || defined(__clang__)
    return __atomic_load_n(&header->dwFlags, __ATOMIC_ACQUIRE);
#else
    return std::atomic_ref<DWORD>(header->dwFlags).load();
#endif
}

// A header block, allocated once and locked for the life of the process.
WAVEHDR *ObtainHeader(HGLOBAL &block, WAVEHDR *&header) {
    if (header != nullptr) return header;
    if (block == nullptr) block = GlobalAlloc(kHeaderBlockFlags, sizeof(WAVEHDR));
    if (block == nullptr) return nullptr;
    header = static_cast<WAVEHDR *>(GlobalLock(block));
    if (header != nullptr) std::memset(header, 0, sizeof(WAVEHDR));
    return header;
}

// Ends the current sound's hold on its block.
void ReleaseCurrentSound() {
    if (mainHeader != nullptr) waveOutUnprepareHeader(waveOutHandle, mainHeader, kHeaderSize);
    GlobalUnlock(currentSound->sampleData);
    currentSound = nullptr;
}

void CloseWaveDevice() {
    if (waveOutHandle != nullptr) {
        // A device still holding a queued loop (its main write failed) would
        // refuse to close and go on reading the sound's block after the
        // handle is dropped: stop it first.
        waveOutReset(waveOutHandle);
        // The platform expects every header unprepared before its device
        // closes; the loop header is otherwise left prepared.
        if (loopHeader != nullptr && (ReadHeaderFlags(loopHeader) & WHDR_PREPARED))
            waveOutUnprepareHeader(waveOutHandle, loopHeader, kHeaderSize);
        waveOutClose(waveOutHandle);
    }
    waveOutHandle = nullptr;
}

void OpenWaveDevice(const WAVEFORMATEX *format) {
    CloseWaveDevice();
    if (waveOutOpen(&waveOutHandle, WAVE_MAPPER, format, 0, 0, CALLBACK_NULL) != MMSYSERR_NOERROR)
        waveOutHandle = nullptr;
}

// The 16 bytes of a PCMWAVEFORMAT for the sound's flags; a rate of 0 stands
// for the sound's own rate.
PCMWAVEFORMAT BuildPcmFormat(const VornSound *sound, uint32_t rate) {
    PCMWAVEFORMAT format{};
    const bool sixteenBit = (sound->formatFlags & 1u) != 0;
    const bool twoChannels = (sound->formatFlags & 2u) != 0;
    format.wf.wFormatTag = WAVE_FORMAT_PCM;
    format.wf.nChannels = twoChannels ? 2 : 1;
    format.wf.nSamplesPerSec = rate != 0 ? rate : sound->sampleRate;
    format.wf.nBlockAlign = static_cast<WORD>(format.wf.nChannels * (sixteenBit ? 2 : 1));
    format.wf.nAvgBytesPerSec = format.wf.nBlockAlign * format.wf.nSamplesPerSec;
    format.wBitsPerSample = sixteenBit ? 16 : 8;
    return format;
}

void SetDeviceVolume(UINT deviceId, int32_t volume, int32_t pan) {
    WAVEOUTCAPSA caps{};
    waveOutGetDevCapsA(deviceId, &caps, sizeof(caps));
    if (!(caps.dwSupport & WAVECAPS_VOLUME)) return;
    const DWORD word = vornfilm::sound::VolumeWord((caps.dwSupport & WAVECAPS_LRVOLUME) != 0, volume, pan);
    const UINT target = deviceId == WAVE_MAPPER ? 0 : deviceId;
    waveOutSetVolume(reinterpret_cast<HWAVEOUT>(static_cast<uintptr_t>(target)), word);
}

// factor x rate, truncated toward zero; a rate beyond 32 bits saturates.
uint32_t PlaybackRate(uint32_t sampleRate, int32_t pitch) {
    const double factor = std::pow(2.0, pitch * (1.0 / 12.0));
    const double rate = factor * static_cast<double>(sampleRate);
    if (!(rate < 4294967296.0)) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(rate);
}

// ((rate x duration) / 20) x blockAlign in signed 32-bit arithmetic; the
// products are formed in 64 bits and wrapped, so no value is undefined.
int32_t WantedLength(uint32_t rate, int32_t duration, WORD blockAlign) {
    const auto rateValue = static_cast<int32_t>(rate);
    const auto product = static_cast<int32_t>(static_cast<uint32_t>(int64_t{rateValue} * duration));
    return static_cast<int32_t>(static_cast<uint32_t>(int64_t{product / 20} * blockAlign));
}

} // namespace

namespace vornfilm::sound {

void StopIfCurrent(const VornSound *sound) {
    if (sound != nullptr && sound == currentSound) VornSound_StopPlaying();
}

} // namespace vornfilm::sound

extern "C" {

int32_t VORNFILM_CALL VornSound_Play(VornSound *sound) {
    return VornSound_PlayEx(sound, 0, 127, 0, 255);
}

int32_t VORNFILM_CALL VornSound_PlayEx(VornSound *sound, int32_t pan, int32_t volume, int32_t pitch,
                                       int32_t duration) {
    const uint32_t rate = PlaybackRate(sound->sampleRate, pitch);
    const auto dataSize = static_cast<uint32_t>(GlobalSize(sound->sampleData));
    VornSound_StopPlaying();

    PCMWAVEFORMAT built{};
    const WAVEFORMATEX *format = nullptr;
    bool ownFormat = false;
    if (sound->waveFormat != nullptr) {
        auto *block = static_cast<uint8_t *>(sound->waveFormat);
        uint32_t formatLength = 0;
        std::memcpy(&formatLength, block, 4);
        // A format too short to hold a rate is not one the device can open:
        // such a sound plays with the format its flags describe.
        if (formatLength >= sizeof(PCMWAVEFORMAT)) {
            std::memcpy(block + 4 + offsetof(WAVEFORMAT, nSamplesPerSec), &rate, 4);
            format = reinterpret_cast<const WAVEFORMATEX *>(block + 4);
            ownFormat = true;
        }
    }
    if (!ownFormat) {
        built = BuildPcmFormat(sound, rate);
        format = reinterpret_cast<const WAVEFORMATEX *>(&built);
    }

    uint32_t length = dataSize;
    if (!ownFormat && duration != kWholeSoundOnce)
        length = static_cast<uint32_t>(WantedLength(rate, duration, built.wf.nBlockAlign));
    // A sound of no bytes cannot be repeated to fill a playing time.
    if (dataSize == 0) length = 0;

    OpenWaveDevice(format);

    if (ObtainHeader(mainHeaderBlock, mainHeader) == nullptr) return static_cast<int32_t>(MMSYSERR_NOMEM);
    mainHeader->lpData = static_cast<LPSTR>(GlobalLock(sound->sampleData));

    bool looping = false;
    if (dataSize < length && ObtainHeader(loopHeaderBlock, loopHeader) != nullptr) {
        loopHeader->lpData = mainHeader->lpData;
        loopHeader->dwFlags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
        loopHeader->dwBufferLength = dataSize;
        loopHeader->dwLoops = length / dataSize;
        waveOutPrepareHeader(waveOutHandle, loopHeader, kHeaderSize);
        length %= dataSize;
        looping = true;
    } else if (dataSize < length) {
        length = dataSize; // no loop header to be had: play the sound once
    }

    mainHeader->dwBufferLength = length;
    mainHeader->dwFlags = 0;
    mainHeader->dwLoops = 0;
    waveOutPrepareHeader(waveOutHandle, mainHeader, kHeaderSize);

    UINT deviceId = 0;
    if (waveOutGetID(waveOutHandle, &deviceId) == MMSYSERR_NOERROR) SetDeviceVolume(deviceId, volume, pan);

    if (looping) waveOutWrite(waveOutHandle, loopHeader, kHeaderSize);
    const MMRESULT written = waveOutWrite(waveOutHandle, mainHeader, kHeaderSize);
    if (written != MMSYSERR_NOERROR) CloseWaveDevice();
    currentSound = sound;
    return static_cast<int32_t>(written);
}

void VORNFILM_CALL VornSound_StopPlaying(void) {
    if (currentSound == nullptr) return;
    waveOutReset(waveOutHandle);
    ReleaseCurrentSound();
}

int32_t VORNFILM_CALL VornSound_CheckPlaying(void) {
    if (currentSound != nullptr && mainHeader != nullptr && (ReadHeaderFlags(mainHeader) & WHDR_DONE))
        ReleaseCurrentSound();
    if (currentSound != nullptr) return 1;
    if (waveOutHandle != nullptr) CloseWaveDevice();
    return 0;
}

} // extern "C"
