// Decode throughput of the two sample decoders on a minute of audio, in
// samples per second, beside memcpy of the same output bytes in the same run.
#include <vornfilm/vornfilm.h>
#include <vornfilm/writer.hpp>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kRate = 22050;
constexpr uint32_t kSamples = kRate * 60; // one minute

const std::vector<int16_t> &Minute() {
    static const std::vector<int16_t> samples = [] {
        std::vector<int16_t> s(kSamples);
        for (uint32_t i = 0; i < kSamples; ++i)
            s[i] = static_cast<int16_t>(9000 * std::sin(i * 0.031) + 3000 * std::sin(i * 0.0017));
        return s;
    }();
    return samples;
}

void Report(benchmark::State &state) {
    state.SetItemsProcessed(int64_t{state.iterations()} * kSamples);
    state.SetBytesProcessed(int64_t{state.iterations()} * kSamples * 2); // output bytes
}

void BM_CreateADPCM(benchmark::State &state) {
    const std::vector<uint8_t> codes = vornfilm::EncodeAdpcm(Minute());
    for (auto _ : state) {
        VornSound sound;
        VornSound_Init(&sound);
        VornSound_CreateADPCM(&sound, kRate, codes.data(), kSamples);
        benchmark::DoNotOptimize(sound.sampleData);
        VornSound_Discard(&sound);
    }
    Report(state);
}

void BM_CreateVIDC(benchmark::State &state) {
    const std::vector<uint8_t> bytes = vornfilm::EncodeVidc(Minute());
    for (auto _ : state) {
        VornSound sound;
        VornSound_Init(&sound);
        VornSound_CreateVIDC(&sound, kRate, bytes.data(), kSamples);
        benchmark::DoNotOptimize(sound.sampleData);
        VornSound_Discard(&sound);
    }
    Report(state);
}

// The peer: copying the decoded minute's bytes, with the same fresh output
// block each time.
void BM_MemcpyOutput(benchmark::State &state) {
    const std::vector<int16_t> &source = Minute();
    for (auto _ : state) {
        std::vector<int16_t> out(kSamples);
        std::memcpy(out.data(), source.data(), size_t{kSamples} * 2);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    Report(state);
}

BENCHMARK(BM_MemcpyOutput)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateADPCM)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateVIDC)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
