// The ALSA backend: a handle plays into the machine's audio device on a
// thread of its own, in periods that the device's blocking writes pace. At
// close the audio device is kept for the next open at the same rate; when it
// fails while playing, the clock backend takes the handle over.
#include <algorithm>

#include "waveout_backend.hpp"

namespace vornfilm::waveout {

namespace {

#if VORNFILM_WAVEOUT_THREADS
void ToPcm16(const std::vector<int32_t> &mix, std::vector<int16_t> &out) {
    out.resize(mix.size());
    for (size_t i = 0; i < mix.size(); ++i)
        out[i] = static_cast<int16_t>(std::clamp(mix[i], -32768, 32767));
}

void Run(Device *device) {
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
            // The audio device went away: the clock takes the handle over.
            std::unique_ptr<AlsaOutput> failed = std::move(device->audio);
            device->backend = &kClockBackend;
            kClockBackend.start(system, *device);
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

// The audio device kept from the handle closed last when the rate matches,
// else the card opened afresh. Unless the host asked for it, a card found
// missing once is not looked for again.
bool Open([[maybe_unused]] Device &device, [[maybe_unused]] bool required) {
#if VORNFILM_WAVEOUT_THREADS
    const uint32_t rate = device.queue.format().rate;
    System &system = Sys();
    std::unique_ptr<AlsaOutput> kept;
    {
        std::lock_guard lock(system.mutex);
        if (system.parked != nullptr && system.parkedRate == rate) kept = std::move(system.parked);
    }
    if (kept != nullptr && kept->Prepare()) {
        device.audio = std::move(kept);
        return true;
    }
    kept.reset(); // a kept device that cannot play again is closed, and the card opened afresh
    if (!required) {
        std::lock_guard lock(system.mutex);
        if (system.noAudioDevice) return false;
    }
    device.audio = AlsaOutput::Open(rate);
    if (device.audio == nullptr && !required) {
        std::lock_guard lock(system.mutex);
        system.noAudioDevice = true;
    }
    return device.audio != nullptr;
#else
    return false; // no thread to play it on
#endif
}

bool Start([[maybe_unused]] System &system, [[maybe_unused]] Device &device) {
#if VORNFILM_WAVEOUT_THREADS
    try {
        device.thread = std::thread(Run, &device);
    } catch (...) {
        return false;
    }
    return true;
#else
    return false;
#endif
}

// The thread plays what is due, paced by the audio device.
void Advance(System &, Device &, Clock::time_point) {}

void Reset(System &, Device &device) {
    device.dropPending = true;
}

void Suspend(System &, Device &) {}
void Resume(System &, Device &, Clock::time_point) {}

} // namespace

const Backend kAlsaBackend = {"alsa", Open, Start, Advance, Reset, Suspend, Resume};

} // namespace vornfilm::waveout
