// The capture of <vornfilm/wave_capture.h>: while it runs it plays every
// open handle in place of its backend, and the handles play only as far as
// the host renders them. It is begun by the host, never chosen at open.
#include <vornfilm/wave_capture.h>

#include <algorithm>

#include "waveout_backend.hpp"

namespace vornfilm::waveout {

namespace {

// What the host asked VornWaveCapture_Begin for, behind System's mutex.
struct CaptureFormat {
    DWORD rate = 0;
    UINT channels = 0;
};
CaptureFormat captureFormat;

// The host's renders keep time.
void Advance(System &, Device &, Clock::time_point) {}

// The handle's own backend drops what it holds, so that nothing of the reset
// queue sounds when real time resumes.
void Reset(System &system, Device &device) {
    device.backend->player.reset(system, device);
}

} // namespace

const Player kCapturePlayer = {Advance, Reset};

} // namespace vornfilm::waveout

using namespace vornfilm::waveout;

extern "C" {

MMRESULT VornWaveCapture_Begin(DWORD sampleRate, UINT channels) {
    if (sampleRate == 0 || (channels != 1 && channels != 2)) return MMSYSERR_INVALPARAM;
    System &system = Sys();
    std::lock_guard lock(system.mutex);
    CatchUp(system);
    system.capturing = true;
    captureFormat = {sampleRate, channels};
    for (auto &entry : system.devices) {
        entry.second->queue.RestartPhase();
        entry.second->backend->suspend(system, *entry.second);
    }
    system.wake.notify_all();
    return MMSYSERR_NOERROR;
}

DWORD VornWaveCapture_Render(int16_t *samples, DWORD frameCount) {
    System &system = Sys();
    std::lock_guard lock(system.mutex);
    if (!system.capturing || (samples == nullptr && frameCount != 0)) return 0;
    constexpr DWORD kSpan = 4096;
    const unsigned channels = captureFormat.channels;
    std::vector<int32_t> mix;
    DWORD done = 0;
    do {
        const DWORD span = std::min(kSpan, frameCount - done);
        mix.assign(size_t{span} * channels, 0);
        for (auto &entry : system.devices)
            entry.second->queue.Render(mix.data(), span, captureFormat.rate, channels,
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
    const auto now = Clock::now();
    for (auto &entry : system.devices) {
        entry.second->queue.RestartPhase();
        entry.second->backend->resume(system, *entry.second, now);
    }
    system.wake.notify_all();
}

} // extern "C"
