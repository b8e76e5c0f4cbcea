// The parts of the wave-output device. The front end (waveout.cpp) keeps the
// winmm handles, their play queues and volumes; a backend plays a handle's
// queue in real time: into the machine's audio device through ALSA
// (waveout_alsa_backend.cpp) or against the clock (waveout_clock.cpp). The
// front end takes a handle's backend from its table once, at open, by the
// name in VORNFILM_AUDIO. Each backend keeps what it needs for a handle in a
// state of its own, and what it shares between handles in its own file.
// Between VornWaveCapture_Begin and VornWaveCapture_End the capture
// (waveout_capture.cpp) plays every open handle in place of its backend,
// which takes over again from where the capture left it.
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

// What a backend keeps for one handle; each backend derives its own.
struct HandleState {
    virtual ~HandleState() = default;
};

// One open handle.
struct Device {
    Device(const SourceFormat &format, UINT id) : queue(format), deviceId(id) {}
    PlayQueue queue;
    UINT deviceId;
    DWORD volume = kFullVolume;
    const Backend *backend = nullptr;
    std::unique_ptr<HandleState> state; // the backend's, made by its open
    bool closing = false;
    bool resetSinceWrite = false; // closing after a reset drops, else lets the last buffer sound
#if VORNFILM_WAVEOUT_THREADS
    std::thread thread; // a backend that plays on a thread of its own; joined at close
#endif
};

struct System {
    std::mutex mutex;
    std::condition_variable wake;
    std::vector<std::pair<uintptr_t, Device *>> devices; // in the order opened
    uintptr_t nextHandle = kFirstHandle;
    DWORD deviceVolume = kFullVolume;
    bool capturing = false; // every handle plays only as far as the capture renders
};

// Never destroyed: the clock thread, and the thread of an audio device that a
// host leaves open, run to the end of the process.
System &Sys();

// The device volume times the handle's, left and right.
Gains GainsFor(const System &system, const Device &device);

// What plays a handle's queue at a given time: its backend, or the capture.
struct Player {
    // Plays what is due by now: after a write, and in the web build on every call.
    void (*advance)(System &system, Device &device, Clock::time_point now);
    // The queue was reset: drops what is still held of it.
    void (*reset)(System &system, Device &device);
};

struct Backend {
    const char *name; // as VORNFILM_AUDIO names it
    // Takes a new handle on, without the lock, and makes its state; false
    // when the backend cannot play it. required: the host named this backend.
    bool (*open)(Device &device, bool required);
    // Starts playing the handle, now in the table; false when out of resources.
    bool (*start)(System &system, Device &device);
    Player player;
    // A capture takes over the handle, and gives it back.
    void (*suspend)(System &system, Device &device);
    void (*resume)(System &system, Device &device, Clock::time_point now);
};

#if VORNFILM_WAVEOUT_THREADS
extern const Backend kAlsaBackend;
#endif
extern const Backend kClockBackend;
extern const Player kCapturePlayer;

// The clock takes over a handle whose backend can no longer play it, and
// replaces its state; false, the handle as it was, when out of memory.
bool HandToClock(System &system, Device &device);

// In the web build, which has no threads, every call first plays what is due.
void CatchUp(System &system);

// What plays the handle now: the capture while one runs.
inline const Player &Active(const System &system, const Device &device) {
    return system.capturing ? kCapturePlayer : device.backend->player;
}

} // namespace vornfilm::waveout
