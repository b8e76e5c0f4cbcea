// The clock backend: a handle plays against the clock, into nothing, and its
// buffers are done when their time has passed. One thread keeps time for
// every such handle; the web build, without threads, catches up on every call.
#include <algorithm>

#include "waveout_backend.hpp"

namespace vornfilm::waveout {

namespace {

// Where one handle's clock stands.
struct ClockHandle final : HandleState {
    bool running = false;
    Clock::time_point origin;
    uint64_t frames = 0; // played since origin
};

ClockHandle &StateOf(Device &device) {
    return static_cast<ClockHandle &>(*device.state);
}

// Plays what the clock says is due since the handle began to play.
void AdvanceClock(System &system, Device &device, Clock::time_point now) {
    ClockHandle &clock = StateOf(device);
    if (device.queue.empty()) {
        clock.running = false;
        return;
    }
    if (!clock.running) {
        clock.running = true;
        clock.origin = now;
        clock.frames = 0;
        return;
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::microseconds>(now - clock.origin).count();
    const uint32_t rate = device.queue.format().rate;
    const uint64_t due = static_cast<uint64_t>(elapsed) * rate / 1000000u;
    while (clock.frames < due && !device.queue.empty()) {
        const auto span = static_cast<uint32_t>(std::min<uint64_t>(due - clock.frames, 1u << 20));
        device.queue.Render(nullptr, span, rate, 2, GainsFor(system, device));
        clock.frames += span;
    }
    if (device.queue.empty()) clock.running = false;
}

#if VORNFILM_WAVEOUT_THREADS
bool threadRunning = false; // behind System's mutex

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

bool Open(Device &device, bool) {
    std::unique_ptr<ClockHandle> clock(new (std::nothrow) ClockHandle);
    if (clock == nullptr) return false;
    device.state = std::move(clock);
    return true;
}

bool Start([[maybe_unused]] System &system, Device &) {
#if VORNFILM_WAVEOUT_THREADS
    if (threadRunning) return true;
    try {
        std::thread(RunClock).detach();
    } catch (...) {
        return false;
    }
    threadRunning = true;
#endif
    return true;
}

void Stop(System &, Device &device) {
    StateOf(device).running = false;
}

void Resume(System &system, Device &device, Clock::time_point now) {
    StateOf(device).running = false;
    AdvanceClock(system, device, now); // an idle handle starts its clock now
}

} // namespace

const Backend kClockBackend = {"clock", Open, Start, {AdvanceClock, Stop}, Stop, Resume};

bool HandToClock(System &system, Device &device) {
    if (!Open(device, false)) return false;
    device.backend = &kClockBackend;
    // Without a clock thread now, the handle plays once a later open starts one.
    (void)Start(system, device);
    return true;
}

} // namespace vornfilm::waveout
