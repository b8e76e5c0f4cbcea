// The parts of the wave-output device. The front end (waveout.cpp) keeps the
// winmm handles, their play queues and volumes; a backend plays a handle's
// queue in real time: into the machine's audio device through ALSA
// (waveout_alsa_backend.cpp) or against the clock (waveout_clock.cpp). The
// front end chooses a handle's backend once, at open. Between
// VornWaveCapture_Begin and VornWaveCapture_End the capture
// (waveout_capture.cpp) stands in for the backend of every open handle, which
// takes over again from where the capture left it.
//
// All state lives behind the one mutex of System; every backend function is
// called with it held, except open.
#pragma once

#include <vornfilm/platform.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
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

namespace vornfilm::waveout {

using Clock = std::chrono::steady_clock;

constexpr DWORD kFullVolume = 0xFFFFFFFFu;
constexpr uintptr_t kFirstHandle = 0x10000; // values below are device identifiers

struct Backend;

// One open handle.
struct Device {
    Device(const SourceFormat &format, UINT id) : queue(format), deviceId(id) {}
    PlayQueue queue;
    UINT deviceId;
    DWORD volume = kFullVolume;
    const Backend *backend = nullptr;
    bool closing = false;
    bool resetSinceWrite = false; // closing after a reset drops, else lets the last buffer sound
#if VORNFILM_WAVEOUT_THREADS
    std::thread thread; // a backend that plays on a thread of its own; joined at close
#endif
    // The ALSA backend's.
    std::unique_ptr<AlsaOutput> audio;
    bool dropPending = false; // a reset: the audio device discards what it holds
    // The clock backend's.
    bool clockRunning = false;
    Clock::time_point clockOrigin;
    uint64_t clockFrames = 0;
};

struct System {
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<std::pair<uintptr_t, Device *>> devices; // in the order opened
    uintptr_t nextHandle = kFirstHandle;
    DWORD deviceVolume = kFullVolume;
    // The capture's.
    bool capturing = false;
    DWORD captureRate = 0;
    UINT captureChannels = 0;
    // The ALSA backend's.
    bool noAudioDevice = false; // found once, so later opens do not probe again
    // The audio device of the handle closed last, kept for the next open at
    // the same rate: a soundtrack opens and closes the device for every
    // sound, and the card need not be opened again each time.
    std::unique_ptr<AlsaOutput> parked;
    uint32_t parkedRate = 0;
    // The clock backend's.
    bool clockThreadRunning = false;
};

// Never destroyed: the clock thread, and the thread of an audio device that a
// host leaves open, run to the end of the process.
System &Sys();

// The device volume times the handle's, left and right.
Gains GainsFor(const System &system, const Device &device);

struct Backend {
    const char *name;
    // Takes a new handle on, without the lock; false when the backend cannot
    // play it. required: the host asked for this backend by name.
    bool (*open)(Device &device, bool required);
    // Starts playing the handle, now in the table; false when out of resources.
    bool (*start)(System &system, Device &device);
    // Plays what is due by now: after a write, and in the web build on every call.
    void (*advance)(System &system, Device &device, Clock::time_point now);
    // The queue was reset: drops what the backend still holds of it.
    void (*reset)(System &system, Device &device);
    // A capture takes over the handle, and gives it back.
    void (*suspend)(System &system, Device &device);
    void (*resume)(System &system, Device &device, Clock::time_point now);
};

extern const Backend kAlsaBackend;
extern const Backend kClockBackend;
extern const Backend kCaptureBackend;

// In the web build, which has no threads, every call first plays what is due.
void CatchUp(System &system);

// The backend that plays the handle now: the capture while one runs.
inline const Backend &Active(const System &system, const Device &device) {
    return system.capturing ? kCaptureBackend : *device.backend;
}

} // namespace vornfilm::waveout
