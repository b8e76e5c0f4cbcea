// The winmm wave-output calls on systems without Windows: the front end of
// the wave-output device.
//
// One device (identifier 0, also reached through WAVE_MAPPER) that any number
// of handles may open. Each open handle plays its queue on its own, through
// the backend chosen at its open (waveout_backend.hpp). VORNFILM_AUDIO names
// it: "alsa" (the audio device or nothing; not in the web build), "clock",
// or "null" as before for the clock; unset or empty, the first backend in the
// table that can play the handle. Any other name fails the open. Between
// VornWaveCapture_Begin and VornWaveCapture_End the capture plays every
// handle.
//
// Hosts read a header's dwFlags without the lock, which the device therefore
// changes atomically.
#include <vornfilm/platform.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "waveout_backend.hpp"

namespace vornfilm::waveout {

System &Sys() {
    static System *system = new System;
    return *system;
}

Gains GainsFor(const System &system, const Device &device) {
    auto side = [&](unsigned shift) {
        return ((system.deviceVolume >> shift) & 0xFFFFu) * ((device.volume >> shift) & 0xFFFFu) / 65535u;
    };
    return {side(0), side(16)};
}

void CatchUp([[maybe_unused]] System &system) {
#if !VORNFILM_WAVEOUT_THREADS
    const auto now = Clock::now();
    for (auto &entry : system.devices)
        Active(system, *entry.second).advance(system, *entry.second, now);
#endif
}

} // namespace vornfilm::waveout

namespace {

using namespace vornfilm::waveout;

constexpr UINT kDeviceCount = 1;
constexpr uint32_t kHighestRate = 1000000;
constexpr DWORD kStandardFormats = 0x00000FFFu; // 11.025 to 44.1 kHz, 8 and 16 bits, mono and stereo

// In the order tried when VORNFILM_AUDIO names none. The web build has no
// thread for the audio device to play on.
constexpr const Backend *kBackends[] = {
#if VORNFILM_WAVEOUT_THREADS
    &kAlsaBackend,
#endif
    &kClockBackend};

// Other names, still taken, for a backend of the table.
struct Alias {
    const char *name;
    const Backend *backend;
};
constexpr Alias kAliases[] = {{"null", &kClockBackend}};

const Backend *Named(const char *name) {
    for (const Backend *backend : kBackends)
        if (std::strcmp(name, backend->name) == 0) return backend;
    for (const Alias &alias : kAliases)
        if (std::strcmp(name, alias.name) == 0) return alias.backend;
    return nullptr;
}

// Said once a process, however many opens it fails.
void RefuseName(const char *name) {
    static std::atomic<bool> said{false};
    if (said.exchange(true)) return;
    char choices[160] = "";
    auto add = [&](const char *text) { // the names are few and short
        std::strncat(choices, text, sizeof choices - std::strlen(choices) - 1);
    };
    for (const Backend *backend : kBackends) {
        add(backend->name);
        add(", ");
    }
    for (const Alias &alias : kAliases) {
        add(alias.name);
        add(" (the ");
        add(alias.backend->name);
        add("), ");
    }
    std::fprintf(stderr, "vornfilm: VORNFILM_AUDIO=%s names no wave output; choose %sor leave it unset\n",
                 name, choices);
}

// The backend a new handle plays through, its state made; null when the one
// named cannot play it, or none is so named.
const Backend *ChooseBackend(Device &device) {
    const char *name = std::getenv("VORNFILM_AUDIO");
    if (name == nullptr || *name == '\0') {
        for (const Backend *backend : kBackends)
            if (backend->open(device, false)) return backend;
        return nullptr;
    }
    const Backend *named = Named(name);
    if (named == nullptr) {
        RefuseName(name);
        return nullptr;
    }
    return named->open(device, true) ? named : nullptr;
}

Device *Find(System &system, const void *handle) {
    const auto key = reinterpret_cast<uintptr_t>(handle);
    for (auto &entry : system.devices)
        if (entry.first == key) return entry.second;
    return nullptr;
}

// Reads the 16 bytes of a PCMWAVEFORMAT; cbSize is never read for PCM.
MMRESULT CheckFormat(const WAVEFORMATEX *format, SourceFormat &source) {
    PCMWAVEFORMAT pcm;
    std::memcpy(&pcm, format, sizeof(pcm));
    if (pcm.wf.wFormatTag != WAVE_FORMAT_PCM) return WAVERR_BADFORMAT;
    if (pcm.wf.nChannels != 1 && pcm.wf.nChannels != 2) return WAVERR_BADFORMAT;
    if (pcm.wBitsPerSample != 8 && pcm.wBitsPerSample != 16) return WAVERR_BADFORMAT;
    if (pcm.wf.nBlockAlign != pcm.wf.nChannels * pcm.wBitsPerSample / 8) return WAVERR_BADFORMAT;
    if (pcm.wf.nSamplesPerSec == 0 || pcm.wf.nSamplesPerSec > kHighestRate) return WAVERR_BADFORMAT;
    source.rate = pcm.wf.nSamplesPerSec;
    source.channels = pcm.wf.nChannels;
    source.bitsPerSample = pcm.wBitsPerSample;
    source.blockAlign = pcm.wf.nBlockAlign;
    return MMSYSERR_NOERROR;
}

bool CheckHeader(const WAVEHDR *header, UINT size) {
    return header != nullptr && size >= sizeof(WAVEHDR);
}

bool IsDeviceId(uintptr_t value) {
    return value < kDeviceCount || value == WAVE_MAPPER || value == static_cast<uintptr_t>(-1);
}

// waveOutSetVolume and waveOutGetVolume take a handle or a device identifier.
// A device identifier sets the volume of everything the device plays.
MMRESULT VolumeTarget(System &system, HWAVEOUT hwo, DWORD *&target) {
    const auto value = reinterpret_cast<uintptr_t>(hwo);
    if (IsDeviceId(value)) {
        target = &system.deviceVolume;
        return MMSYSERR_NOERROR;
    }
    if (Device *device = Find(system, hwo)) {
        target = &device->volume;
        return MMSYSERR_NOERROR;
    }
    return value < kFirstHandle ? MMSYSERR_BADDEVICEID : MMSYSERR_INVALHANDLE;
}

} // namespace

extern "C" {

UINT WINAPI waveOutGetNumDevs(void) {
    return kDeviceCount;
}

MMRESULT WINAPI waveOutOpen(LPHWAVEOUT phwo, UINT uDeviceID, LPCWAVEFORMATEX pwfx, DWORD_PTR dwCallback,
                            DWORD_PTR dwInstance, DWORD fdwOpen) {
    (void)dwCallback;
    (void)dwInstance;
    if (pwfx == nullptr) return MMSYSERR_INVALPARAM;
    if (uDeviceID != WAVE_MAPPER && uDeviceID >= kDeviceCount) return MMSYSERR_BADDEVICEID;
    SourceFormat format;
    if (const MMRESULT status = CheckFormat(pwfx, format); status != MMSYSERR_NOERROR) return status;
    if (fdwOpen & WAVE_FORMAT_QUERY) return MMSYSERR_NOERROR;
    // No callback of any kind is made: hosts poll WHDR_DONE.
    if ((fdwOpen & CALLBACK_TYPEMASK) != CALLBACK_NULL) return MMSYSERR_INVALFLAG;
    if (phwo == nullptr) return MMSYSERR_INVALPARAM;

    auto device = std::make_unique<Device>(format, uDeviceID);
    device->backend = ChooseBackend(*device);
    if (device->backend == nullptr) return MMSYSERR_NODRIVER;

    System &system = Sys();
    std::lock_guard lock(system.mutex);
    CatchUp(system);
    const uintptr_t key = system.nextHandle;
    try {
        system.devices.emplace_back(key, device.get());
    } catch (...) {
        return MMSYSERR_NOMEM;
    }
    if (!device->backend->start(system, *device)) {
        system.devices.pop_back();
        return MMSYSERR_NOMEM;
    }
    (void)device.release(); // the table owns it until waveOutClose
    system.nextHandle += 16;
    *phwo = reinterpret_cast<HWAVEOUT>(key);
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutClose(HWAVEOUT hwo) {
    System &system = Sys();
    std::unique_lock lock(system.mutex);
    CatchUp(system);
    Device *device = Find(system, hwo);
    if (device == nullptr) return MMSYSERR_INVALHANDLE;
    if (!device->queue.empty()) return WAVERR_STILLPLAYING;
    std::erase_if(system.devices, [&](const auto &entry) { return entry.second == device; });
    device->closing = true;
    system.wake.notify_all();
    lock.unlock();
#if VORNFILM_WAVEOUT_THREADS
    if (device->thread.joinable()) device->thread.join();
#endif
    delete device;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutPrepareHeader(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh) {
    System &system = Sys();
    std::lock_guard lock(system.mutex);
    CatchUp(system);
    if (Find(system, hwo) == nullptr) return MMSYSERR_INVALHANDLE;
    if (!CheckHeader(pwh, cbwh)) return MMSYSERR_INVALPARAM;
    if (pwh->lpData == nullptr && pwh->dwBufferLength != 0) return MMSYSERR_INVALPARAM;
    SetFlags(pwh, WHDR_PREPARED); // preparing twice has no further effect
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutUnprepareHeader(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh) {
    System &system = Sys();
    std::lock_guard lock(system.mutex);
    CatchUp(system);
    if (Find(system, hwo) == nullptr) return MMSYSERR_INVALHANDLE;
    if (!CheckHeader(pwh, cbwh)) return MMSYSERR_INVALPARAM;
    if (LoadFlags(pwh) & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    ClearFlags(pwh, WHDR_PREPARED); // unpreparing an unprepared header has no effect
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutWrite(HWAVEOUT hwo, LPWAVEHDR pwh, UINT cbwh) {
    System &system = Sys();
    std::lock_guard lock(system.mutex);
    CatchUp(system);
    Device *device = Find(system, hwo);
    if (device == nullptr) return MMSYSERR_INVALHANDLE;
    if (!CheckHeader(pwh, cbwh)) return MMSYSERR_INVALPARAM;
    const DWORD flags = LoadFlags(pwh);
    if (!(flags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
    if (flags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
    if (pwh->lpData == nullptr && pwh->dwBufferLength != 0) return MMSYSERR_INVALPARAM;
    device->queue.Append(pwh);
    device->resetSinceWrite = false;
    // An idle handle starts playing now, not when a thread next wakes.
    Active(system, *device).advance(system, *device, Clock::now());
    system.wake.notify_all();
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutReset(HWAVEOUT hwo) {
    System &system = Sys();
    std::lock_guard lock(system.mutex);
    CatchUp(system);
    Device *device = Find(system, hwo);
    if (device == nullptr) return MMSYSERR_INVALHANDLE;
    device->queue.Reset();
    device->resetSinceWrite = true;
    Active(system, *device).reset(system, *device);
    system.wake.notify_all();
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutGetID(HWAVEOUT hwo, LPUINT puDeviceID) {
    System &system = Sys();
    std::lock_guard lock(system.mutex);
    Device *device = Find(system, hwo);
    if (device == nullptr) return MMSYSERR_INVALHANDLE;
    if (puDeviceID == nullptr) return MMSYSERR_INVALPARAM;
    *puDeviceID = device->deviceId;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutGetDevCapsA(UINT_PTR uDeviceID, LPWAVEOUTCAPSA pwoc, UINT cbwoc) {
    if (pwoc == nullptr) return MMSYSERR_INVALPARAM;
    if (!IsDeviceId(uDeviceID)) {
        // A handle stands for the device it was opened on.
        System &system = Sys();
        std::lock_guard lock(system.mutex);
        if (Find(system, reinterpret_cast<void *>(uDeviceID)) == nullptr) return MMSYSERR_BADDEVICEID;
    }
    WAVEOUTCAPSA caps{};
    caps.vDriverVersion = 0x0100;
    std::strncpy(caps.szPname, "vornfilm wave output", MAXPNAMELEN - 1);
    caps.dwFormats = kStandardFormats;
    caps.wChannels = 2;
    caps.dwSupport = WAVECAPS_VOLUME | WAVECAPS_LRVOLUME;
    std::memcpy(pwoc, &caps, std::min<size_t>(cbwoc, sizeof(caps)));
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutSetVolume(HWAVEOUT hwo, DWORD dwVolume) {
    System &system = Sys();
    std::lock_guard lock(system.mutex);
    CatchUp(system);
    DWORD *target = nullptr;
    if (const MMRESULT status = VolumeTarget(system, hwo, target); status != MMSYSERR_NOERROR) return status;
    *target = dwVolume;
    return MMSYSERR_NOERROR;
}

MMRESULT WINAPI waveOutGetVolume(HWAVEOUT hwo, DWORD *pdwVolume) {
    if (pdwVolume == nullptr) return MMSYSERR_INVALPARAM;
    System &system = Sys();
    std::lock_guard lock(system.mutex);
    DWORD *target = nullptr;
    if (const MMRESULT status = VolumeTarget(system, hwo, target); status != MMSYSERR_NOERROR) return status;
    *pdwVolume = *target;
    return MMSYSERR_NOERROR;
}

} // extern "C"
