// The winmm wave-output calls on systems without Windows.
//
// One device (identifier 0, also reached through WAVE_MAPPER) that any number
// of handles may open. Each open handle plays its queue on its own: on a
// thread of its own, in real time, into the machine's audio device (ALSA) or
// against the clock when there is none; or, between VornWaveCapture_Begin and
// VornWaveCapture_End, only as far as the host renders it. VORNFILM_AUDIO
// chooses: "alsa" (the audio device or nothing), "null" (the clock only), unset
// (the audio device when there is one, else the clock). The audio device of
// the handle closed last stays open for the next open at the same rate.
//
// All state lives behind one mutex; hosts read a header's dwFlags without it,
// which the device therefore changes atomically.
#include <vornfilm/platform.h>
#include <vornfilm/wave_capture.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "waveout_alsa.hpp"
#include "waveout_queue.hpp"

// The web build has no threads: there a device keeps time by catching up with
// the clock whenever it is called, or plays as far as a capture renders.
#if !defined(__EMSCRIPTEN__)
#define VORNFILM_WAVEOUT_THREADS 1
#include <thread>
#else
#define VORNFILM_WAVEOUT_THREADS 0
#endif

namespace {

using vornfilm::waveout::AlsaOutput;
using vornfilm::waveout::ClearFlags;
using vornfilm::waveout::Gains;
using vornfilm::waveout::LoadFlags;
using vornfilm::waveout::PlayQueue;
using vornfilm::waveout::SetFlags;
using vornfilm::waveout::SourceFormat;
using Clock = std::chrono::steady_clock;

constexpr UINT kDeviceCount = 1;
constexpr uintptr_t kFirstHandle = 0x10000; // values below are device identifiers
constexpr uint32_t kHighestRate = 1000000;
constexpr DWORD kFullVolume = 0xFFFFFFFFu;
constexpr DWORD kStandardFormats = 0x00000FFFu; // 11.025 to 44.1 kHz, 8 and 16 bits, mono and stereo

enum class AudioChoice { Automatic, AudioDevice, ClockOnly };

AudioChoice ChosenAudio() {
    const char *value = std::getenv("VORNFILM_AUDIO");
    if (value == nullptr) return AudioChoice::Automatic;
    if (std::strcmp(value, "alsa") == 0) return AudioChoice::AudioDevice;
    if (std::strcmp(value, "null") == 0) return AudioChoice::ClockOnly;
    return AudioChoice::Automatic;
}

struct Device {
    Device(const SourceFormat &format, UINT id) : queue(format), deviceId(id) {}
    PlayQueue queue;
    UINT deviceId;
    DWORD volume = kFullVolume;
    std::unique_ptr<AlsaOutput> audio; // null: the device keeps time against the clock
    bool clockRunning = false;
    Clock::time_point clockOrigin;
    uint64_t clockFrames = 0;
    bool closing = false;
    bool dropPending = false;     // a reset: the audio device discards what it holds
    bool resetSinceWrite = false; // closing after a reset drops, else lets the last buffer sound
#if VORNFILM_WAVEOUT_THREADS
    std::thread thread;
#endif
};

struct System {
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<std::pair<uintptr_t, Device *>> devices; // in the order opened
    uintptr_t nextHandle = kFirstHandle;
    DWORD deviceVolume = kFullVolume;
    bool capturing = false;
    DWORD captureRate = 0;
    UINT captureChannels = 0;
    bool noAudioDevice = false; // found once, so later opens do not probe again
    bool clockThreadRunning = false;
    // The audio device of the handle closed last, kept for the next open at
    // the same rate: a soundtrack opens and closes the device for every
    // sound, and the card need not be opened again each time.
    std::unique_ptr<AlsaOutput> parked;
    uint32_t parkedRate = 0;
};

// Never destroyed: the clock thread, and the thread of an audio device that a
// host leaves open, run to the end of the process.
System &Sys() {
    static System *system = new System;
    return *system;
}

Device *Find(System &system, const void *handle) {
    const auto key = reinterpret_cast<uintptr_t>(handle);
    for (auto &entry : system.devices)
        if (entry.first == key) return entry.second;
    return nullptr;
}

Gains GainsFor(const System &system, const Device &device) {
    auto side = [&](unsigned shift) {
        return ((system.deviceVolume >> shift) & 0xFFFFu) * ((device.volume >> shift) & 0xFFFFu) / 65535u;
    };
    return {side(0), side(16)};
}

// Plays what the clock says is due since the device began to play.
void AdvanceClock(System &system, Device &device, Clock::time_point now) {
    if (device.queue.empty()) {
        device.clockRunning = false;
        return;
    }
    if (!device.clockRunning) {
        device.clockRunning = true;
        device.clockOrigin = now;
        device.clockFrames = 0;
        return;
    }
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::microseconds>(now - device.clockOrigin).count();
    const uint32_t rate = device.queue.format().rate;
    const uint64_t due = static_cast<uint64_t>(elapsed) * rate / 1000000u;
    while (device.clockFrames < due && !device.queue.empty()) {
        const auto span = static_cast<uint32_t>(std::min<uint64_t>(due - device.clockFrames, 1u << 20));
        device.queue.Render(nullptr, span, rate, 2, GainsFor(system, device));
        device.clockFrames += span;
    }
    if (device.queue.empty()) device.clockRunning = false;
}

// Without threads every call first brings the clock-kept devices up to date.
void CatchUp([[maybe_unused]] System &system) {
#if !VORNFILM_WAVEOUT_THREADS
    if (system.capturing) return;
    const auto now = Clock::now();
    for (auto &entry : system.devices)
        AdvanceClock(system, *entry.second, now);
#endif
}

#if VORNFILM_WAVEOUT_THREADS
constexpr auto kClockTick = std::chrono::milliseconds(2);

void ToPcm16(const std::vector<int32_t> &mix, std::vector<int16_t> &out) {
    out.resize(mix.size());
    for (size_t i = 0; i < mix.size(); ++i)
        out[i] = static_cast<int16_t>(std::clamp(mix[i], -32768, 32767));
}

// One thread keeps time for every device that has no audio device: it
// plays what the clock says is due, every few milliseconds while any of them
// has buffers queued. It starts with the first such device and stays, so that
// opening and closing a device costs no thread.
void RunClock() {
    System &system = Sys();
    std::unique_lock lock(system.mutex);
    for (;;) {
        bool busy = false;
        if (!system.capturing) {
            const auto now = Clock::now();
            for (auto &entry : system.devices) {
                Device &device = *entry.second;
                if (device.audio != nullptr) continue;
                AdvanceClock(system, device, now);
                busy = busy || !device.queue.empty();
            }
        }
        if (busy)
            system.wake.wait_for(lock, kClockTick);
        else
            system.wake.wait(lock);
    }
}

// Called with the lock held.
bool StartClock(System &system) {
    if (system.clockThreadRunning) return true;
    try {
        std::thread(RunClock).detach();
    } catch (...) {
        return false;
    }
    system.clockThreadRunning = true;
    return true;
}

// A device on the machine's audio device plays on a thread of its own, in
// periods that the audio device's blocking writes pace.
void RunAudioDevice(Device *device) {
    System &system = Sys();
    std::unique_lock lock(system.mutex);
    std::vector<int32_t> mix;
    std::vector<int16_t> pcm;
    while (!device->closing) {
        if (system.capturing || device->audio == nullptr || (device->queue.empty() && !device->dropPending)) {
            system.wake.wait(lock);
            continue;
        }
        if (device->dropPending) {
            device->dropPending = false;
            lock.unlock();
            device->audio->Drop();
            lock.lock();
            continue;
        }
        const uint32_t frames = device->audio->periodFrames();
        mix.assign(size_t{frames} * 2, 0);
        device->queue.Render(mix.data(), frames, device->audio->rate(), 2, GainsFor(system, *device));
        ToPcm16(mix, pcm);
        lock.unlock();
        const bool written = device->audio->Write(pcm.data(), frames);
        lock.lock();
        if (!written) {
            // The audio device went away: the clock takes the device over.
            std::unique_ptr<AlsaOutput> failed = std::move(device->audio);
            device->clockRunning = false;
            StartClock(system);
            system.wake.notify_all();
            lock.unlock();
            failed.reset();
            lock.lock();
        }
    }
    std::unique_ptr<AlsaOutput> audio = std::move(device->audio);
    const bool drain = !device->resetSinceWrite;
    const uint32_t rate = device->queue.format().rate;
    lock.unlock();
    if (audio == nullptr) return;
    if (drain)
        audio->Drain();
    else
        audio->Drop();
    lock.lock();
    if (system.parked == nullptr) {
        system.parked = std::move(audio);
        system.parkedRate = rate;
    }
    lock.unlock();
}
#endif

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

std::unique_ptr<AlsaOutput> OpenAudioDevice(uint32_t rate, AudioChoice choice) {
    if (choice == AudioChoice::ClockOnly) return nullptr;
    std::unique_ptr<AlsaOutput> kept;
    {
        std::lock_guard lock(Sys().mutex);
        if (Sys().parked != nullptr && Sys().parkedRate == rate) kept = std::move(Sys().parked);
    }
    if (kept != nullptr && kept->Prepare()) return kept;
    kept.reset(); // a kept device that cannot play again is closed, and the card opened afresh
    if (choice == AudioChoice::Automatic) {
        std::lock_guard lock(Sys().mutex);
        if (Sys().noAudioDevice) return nullptr;
    }
    std::unique_ptr<AlsaOutput> audio = AlsaOutput::Open(rate);
    if (audio == nullptr && choice == AudioChoice::Automatic) {
        std::lock_guard lock(Sys().mutex);
        Sys().noAudioDevice = true;
    }
    return audio;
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

    const AudioChoice choice = ChosenAudio();
    auto device = std::make_unique<Device>(format, uDeviceID);
    device->audio = OpenAudioDevice(format.rate, choice);
    if (device->audio == nullptr && choice == AudioChoice::AudioDevice) return MMSYSERR_NODRIVER;

    System &system = Sys();
    std::lock_guard lock(system.mutex);
    CatchUp(system);
    const uintptr_t key = system.nextHandle;
    try {
        system.devices.emplace_back(key, device.get());
    } catch (...) {
        return MMSYSERR_NOMEM;
    }
#if VORNFILM_WAVEOUT_THREADS
    try {
        if (device->audio != nullptr)
            device->thread = std::thread(RunAudioDevice, device.get());
        else if (!StartClock(system))
            throw std::bad_alloc();
    } catch (...) {
        system.devices.pop_back();
        return MMSYSERR_NOMEM;
    }
#endif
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
    // An idle device starts its clock now, not when its thread next wakes.
    if (!system.capturing && device->audio == nullptr) AdvanceClock(system, *device, Clock::now());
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
    device->clockRunning = false;
    device->resetSinceWrite = true;
    device->dropPending = device->audio != nullptr;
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

MMRESULT VornWaveCapture_Begin(DWORD sampleRate, UINT channels) {
    if (sampleRate == 0 || (channels != 1 && channels != 2)) return MMSYSERR_INVALPARAM;
    System &system = Sys();
    std::lock_guard lock(system.mutex);
    CatchUp(system);
    system.capturing = true;
    system.captureRate = sampleRate;
    system.captureChannels = channels;
    for (auto &entry : system.devices) {
        entry.second->queue.RestartPhase();
        entry.second->clockRunning = false;
    }
    system.wake.notify_all();
    return MMSYSERR_NOERROR;
}

DWORD VornWaveCapture_Render(int16_t *samples, DWORD frameCount) {
    System &system = Sys();
    std::lock_guard lock(system.mutex);
    if (!system.capturing || (samples == nullptr && frameCount != 0)) return 0;
    constexpr DWORD kSpan = 4096;
    const unsigned channels = system.captureChannels;
    std::vector<int32_t> mix;
    DWORD done = 0;
    do {
        const DWORD span = std::min(kSpan, frameCount - done);
        mix.assign(size_t{span} * channels, 0);
        for (auto &entry : system.devices)
            entry.second->queue.Render(mix.data(), span, system.captureRate, channels,
                                       GainsFor(system, *entry.second));
        for (size_t i = 0; i < mix.size(); ++i)
            samples[size_t{done} * channels + i] = static_cast<int16_t>(std::clamp(mix[i], -32768, 32767));
        done += span;
    } while (done < frameCount);
    return frameCount;
}

void VornWaveCapture_End(void) {
    System &system = Sys();
    std::lock_guard lock(system.mutex);
    system.capturing = false;
    for (auto &entry : system.devices) {
        entry.second->queue.RestartPhase();
        entry.second->clockRunning = false;
        if (!entry.second->queue.empty() && entry.second->audio == nullptr)
            AdvanceClock(system, *entry.second, Clock::now());
    }
    system.wake.notify_all();
}

} // extern "C"
