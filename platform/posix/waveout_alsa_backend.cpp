// The ALSA backend: a handle plays into the machine's audio device on a
// thread of its own, in periods that the device's blocking writes pace. At
// close the audio device is kept for the next open at the same rate; when it
// fails while playing, the clock backend takes the handle over. Not in the
// web build, which has no thread to play on.
#include "waveout_backend.hpp"

#if VORNFILM_WAVEOUT_THREADS
#include <algorithm>

#include "waveout_alsa.hpp"

namespace vornfilm::waveout {

namespace {

// One handle's audio device.
struct AlsaHandle final : HandleState {
    std::unique_ptr<AlsaOutput> audio;
    bool dropPending = false; // a reset: the audio device discards what it holds
};

AlsaHandle &StateOf(Device &device) {
    return static_cast<AlsaHandle &>(*device.state);
}

// What the backend shares between handles, behind System's mutex.
struct AlsaShared {
    bool noAudioDevice = false; // found once, so later opens do not probe again
    // The audio device of the handle closed last, kept for the next open at
    // the same rate: a soundtrack opens and closes the device for every
    // sound, and the card need not be opened again each time.
    std::unique_ptr<AlsaOutput> parked;
    uint32_t parkedRate = 0;
};

// Never destroyed, like System, whose threads may still use it at exit.
AlsaShared &Shared() {
    static AlsaShared *shared = new AlsaShared;
    return *shared;
}

void ToPcm16(const std::vector<int32_t> &mix, std::vector<int16_t> &out) {
    out.resize(mix.size());
    for (size_t i = 0; i < mix.size(); ++i)
        out[i] = static_cast<int16_t>(std::clamp(mix[i], -32768, 32767));
}

void Run(Device *device) {
    System &system = Sys();
    std::unique_lock lock(system.mutex);
    AlsaHandle &handle = StateOf(*device);
    std::vector<int32_t> mix;
    std::vector<int16_t> pcm;
    while (!device->closing) {
        if (system.capturing || handle.audio == nullptr || (device->queue.empty() && !handle.dropPending)) {
            system.wake.wait(lock);
            continue;
        }
        if (handle.dropPending) {
            handle.dropPending = false;
            lock.unlock();
            handle.audio->Drop();
            lock.lock();
            continue;
        }
        const uint32_t frames = handle.audio->periodFrames();
        mix.assign(size_t{frames} * 2, 0);
        device->queue.Render(mix.data(), frames, handle.audio->rate(), 2, GainsFor(system, *device));
        ToPcm16(mix, pcm);
        lock.unlock();
        const bool written = handle.audio->Write(pcm.data(), frames);
        lock.lock();
        if (!written) {
            // The audio device went away: the clock takes the handle over,
            // and this thread ends, to be joined at close.
            std::unique_ptr<AlsaOutput> failed = std::move(handle.audio);
            const bool handed = HandToClock(system, *device); // handle is gone when handed
            system.wake.notify_all();
            lock.unlock();
            failed.reset();
            if (handed) return;
            lock.lock();
        }
    }
    std::unique_ptr<AlsaOutput> audio = std::move(handle.audio);
    const bool drain = !device->resetSinceWrite;
    const uint32_t rate = device->queue.format().rate;
    lock.unlock();
    if (audio == nullptr) return;
    if (drain)
        audio->Drain();
    else
        audio->Drop();
    lock.lock();
    AlsaShared &shared = Shared();
    if (shared.parked == nullptr) {
        shared.parked = std::move(audio);
        shared.parkedRate = rate;
    }
    lock.unlock();
}

// The audio device kept from the handle closed last when the rate matches,
// else the card opened afresh. Unless the host asked for it, a card found
// missing once is not looked for again.
std::unique_ptr<AlsaOutput> OpenAudio(uint32_t rate, bool required) {
    System &system = Sys();
    AlsaShared &shared = Shared();
    std::unique_ptr<AlsaOutput> kept;
    {
        std::lock_guard lock(system.mutex);
        if (shared.parked != nullptr && shared.parkedRate == rate) kept = std::move(shared.parked);
    }
    if (kept != nullptr && kept->Prepare()) return kept;
    kept.reset(); // a kept device that cannot play again is closed, and the card opened afresh
    if (!required) {
        std::lock_guard lock(system.mutex);
        if (shared.noAudioDevice) return nullptr;
    }
    std::unique_ptr<AlsaOutput> audio = AlsaOutput::Open(rate);
    if (audio == nullptr && !required) {
        std::lock_guard lock(system.mutex);
        shared.noAudioDevice = true;
    }
    return audio;
}

bool Open(Device &device, bool required) {
    std::unique_ptr<AlsaHandle> handle(new (std::nothrow) AlsaHandle);
    if (handle == nullptr) return false;
    handle->audio = OpenAudio(device.queue.format().rate, required);
    if (handle->audio == nullptr) return false;
    device.state = std::move(handle);
    return true;
}

bool Start(System &, Device &device) {
    try {
        device.thread = std::thread(Run, &device);
    } catch (...) {
        return false;
    }
    return true;
}

void Reset(System &, Device &device) {
    StateOf(device).dropPending = true;
}

// The thread plays what is due, paced by the audio device.
void Advance(System &, Device &, Clock::time_point) {}

// The thread waits while a capture runs.
void Suspend(System &, Device &) {}
void Resume(System &, Device &, Clock::time_point) {}

} // namespace

const Backend kAlsaBackend = {"alsa", Open, Start, {Advance, Reset}, Suspend, Resume};

} // namespace vornfilm::waveout
#endif
