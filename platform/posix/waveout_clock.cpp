// The clock backend: a handle plays against the clock, into nothing, and its
// buffers are done when their time has passed. One thread keeps time for
// every such handle; the web build, without threads, catches up on every call.
#include <algorithm>

#include "waveout_backend.hpp"

namespace vornfilm::waveout {

namespace {

// Plays what the clock says is due since the handle began to play.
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

#if VORNFILM_WAVEOUT_THREADS
constexpr auto kClockTick = std::chrono::milliseconds(2);

// Plays what the clock says is due, every few milliseconds while any handle
// has buffers queued. It starts with the first handle and stays, so that
// opening and closing a handle costs no thread.
void RunClock() {
    System &system = Sys();
    std::unique_lock lock(system.mutex);
    for (;;) {
        bool busy = false;
        if (!system.capturing) {
            const auto now = Clock::now();
            for (auto &entry : system.devices) {
                Device &device = *entry.second;
                if (device.backend != &kClockBackend) continue;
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
#endif

bool Open(Device &, bool) {
    return true;
}

// Also takes over a handle whose audio device went away.
bool Start(System &system, Device &device) {
    device.clockRunning = false;
#if VORNFILM_WAVEOUT_THREADS
    if (system.clockThreadRunning) return true;
    try {
        std::thread(RunClock).detach();
    } catch (...) {
        return false;
    }
    system.clockThreadRunning = true;
#else
    (void)system;
#endif
    return true;
}

void Stop(System &, Device &device) {
    device.clockRunning = false;
}

void Resume(System &system, Device &device, Clock::time_point now) {
    device.clockRunning = false;
    AdvanceClock(system, device, now); // an idle handle starts its clock now
}

} // namespace

const Backend kClockBackend = {"clock", Open, Start, AdvanceClock, Stop, Stop, Resume};

} // namespace vornfilm::waveout
