// Sustained soundtrack events on the wave-output device's clock backend
// (VORNFILM_AUDIO=null), in events per second: each event starts a sound in
// place of the one playing, as a film's frames do; and each event after the
// device closed, as when a frame's sound ended before the next. The peer is
// memcpy of the sound's samples, what handing an event over must at least
// cost, in the same run.
#include <vornfilm/vornfilm.hpp>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kRate = 22050;
constexpr uint32_t kSamples = kRate / 20; // one twentieth of a second

const std::vector<int16_t> &Samples() {
    static const std::vector<int16_t> samples = [] {
        std::vector<int16_t> s(kSamples);
        for (uint32_t i = 0; i < kSamples; ++i)
            s[i] = static_cast<int16_t>(8000 * std::sin(i * 0.05));
        return s;
    }();
    return samples;
}

vornfilm::Sound MakeSound() {
    return vornfilm::Sound::Pcm(kRate, Samples().data(), kSamples * 2, 1);
}

// Events one after another while the last still plays.
void BM_EventWhilePlaying(benchmark::State &state) {
    vornfilm::Sound sound = MakeSound();
    int32_t pan = -100;
    for (auto _ : state) {
        benchmark::DoNotOptimize(VornSound_PlayEx(sound.get(), pan, 100, 0, 255));
        benchmark::DoNotOptimize(VornSound_CheckPlaying());
        pan = -pan;
    }
    VornSound_StopPlaying();
    VornSound_CheckPlaying();
    state.SetItemsProcessed(int64_t{state.iterations()});
}

// Each event on a closed device: the sound before it ended and was noticed.
void BM_EventAfterClose(benchmark::State &state) {
    vornfilm::Sound sound = MakeSound();
    for (auto _ : state) {
        benchmark::DoNotOptimize(VornSound_PlayEx(sound.get(), 0, 100, 0, 255));
        VornSound_StopPlaying();
        benchmark::DoNotOptimize(VornSound_CheckPlaying()); // closes the device
    }
    state.SetItemsProcessed(int64_t{state.iterations()});
}

void BM_MemcpySamples(benchmark::State &state) {
    std::vector<int16_t> to(kSamples);
    for (auto _ : state) {
        std::memcpy(to.data(), Samples().data(), kSamples * 2);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t{state.iterations()});
}

BENCHMARK(BM_EventWhilePlaying);
BENCHMARK(BM_EventAfterClose);
BENCHMARK(BM_MemcpySamples);

} // namespace

int main(int argc, char **argv) {
    setenv("VORNFILM_AUDIO", "null", 1); // the clock backend, whatever the machine has
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
