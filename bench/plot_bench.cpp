// Plotting speed beside memcpy of the same bytes in the same run: the
// transparent 8-bit copy of 640 x 512 onto 640 x 512 at key hit rates of
// 0%, 50% and 100% (as the library picks its path, and through each path
// this processor runs, also onto a wider bitmap), and a 320 x 256 bitmap shown at 640 x 512 plotted
// into a 32-bit bitmap. Each benchmark reports `vs_memcpy`, its time over
// the time of memcpy of the bytes it writes, measured alternately with it.
// The SSE2 path also reports `vs_sse2_copy`, its time over a copy in 16-byte
// SSE2 moves: what memcpy can do on a processor without AVX, where that path
// is the one taken; this machine's memcpy uses wider moves than SSE2 has.
#include "image/transparent_bytes.hpp"

#include <vornfilm/vornfilm.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

struct Palette {
    VornDIBPalette p;
    Palette() {
        VornDIBPalette_Init(&p);
        VornDIBPalette_Create(&p, nullptr, 8, 0);
    }
    ~Palette() { VornDIBPalette_Discard(&p); }
};

struct Bitmap {
    VornDIB d;
    Bitmap(int32_t pw, int32_t ph, int32_t dw, int32_t dh, uint32_t bits, VornDIBPalette *palette) {
        VornDIB_Init(&d);
        VornDIB_Create(&d, pw, ph, dw, dh, bits, palette);
    }
    ~Bitmap() { VornDIB_Discard(&d); }
};

void FillRandom(VornDIB &dib, int keyPercent, uint8_t key) {
    std::mt19937 random(42);
    for (uint32_t i = 0; i < dib.header->biSizeImage; ++i) {
        auto v = static_cast<uint8_t>(random());
        if (v == key) v = static_cast<uint8_t>(key + 1);
        if (int(random() % 100) < keyPercent) v = key;
        dib.pixels[i] = v;
    }
}

// Median time of `subject` over that of `copy` of `bytes` from `from` to
// `to` (the subject's own buffers), taken alternately.
template <typename Subject, typename Copy>
double RatioToCopy(Subject &&subject, Copy &&copy, uint8_t *to, const uint8_t *from, size_t bytes) {
    std::vector<double> subjectTimes, copyTimes;
    using Clock = std::chrono::steady_clock;
    for (int i = 0; i < 41; ++i) {
        auto t0 = Clock::now();
        subject();
        auto t1 = Clock::now();
        copy(to, from, bytes);
        benchmark::DoNotOptimize(to);
        benchmark::ClobberMemory();
        auto t2 = Clock::now();
        subjectTimes.push_back(std::chrono::duration<double, std::nano>(t1 - t0).count());
        copyTimes.push_back(std::chrono::duration<double, std::nano>(t2 - t1).count());
    }
    std::nth_element(subjectTimes.begin(), subjectTimes.begin() + 20, subjectTimes.end());
    std::nth_element(copyTimes.begin(), copyTimes.begin() + 20, copyTimes.end());
    return subjectTimes[20] / copyTimes[20];
}

template <typename Subject>
double RatioToMemcpy(Subject &&subject, uint8_t *to, const uint8_t *from, size_t bytes) {
    return RatioToCopy(
        subject, [](uint8_t *t, const uint8_t *f, size_t n) { std::memcpy(t, f, n); }, to, from, bytes);
}

#if defined(__SSE2__)
// A copy in 16-byte SSE2 loads and stores, 64 bytes a step.
__attribute__((noinline)) void CopyWithSse2(uint8_t *to, const uint8_t *from, size_t bytes) {
    size_t i = 0;
    for (; i + 64 <= bytes; i += 64) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + i + 16));
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + i + 32));
        const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from + i + 48));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + i), a);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + i + 16), b);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + i + 32), c);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(to + i + 48), d);
    }
    std::memcpy(to + i, from + i, bytes - i);
}
#endif

void BM_FastPlotTransparent(benchmark::State &state) {
    const int keyPercent = static_cast<int>(state.range(0));
    Palette palette;
    Bitmap source(640, 512, 640, 512, 8, &palette.p);
    Bitmap target(640, 512, 640, 512, 8, &palette.p);
    FillRandom(source.d, keyPercent, 0);
    VornDIB_Clear(&target.d, 7);
    VornDIB_SetTransparent(&source.d, 0);
    auto plot = [&] {
        VornDIB_FastPlot(&source.d, &target.d, 0, 0);
        benchmark::ClobberMemory();
    };
    for (auto _ : state)
        plot();
    const size_t bytes = source.d.header->biSizeImage;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    // The same bytes: the source's rows over the destination's.
    state.counters["vs_memcpy"] = RatioToMemcpy(plot, target.d.pixels, source.d.pixels, bytes);
}
BENCHMARK(BM_FastPlotTransparent)->Arg(0)->Arg(50)->Arg(100)->ArgName("key_percent");

// The copy alone through one path (0 plain, 1 SSE2, 2 AVX2, 3 AVX-512BW) of
// 640 x 512 onto the middle of a bitmap `targetSide` pixels wider and higher.
void TransparentCopyOnto(benchmark::State &state, int32_t targetSide) {
    const auto path = static_cast<vornfilm::image::TransparentCopyPath>(state.range(0));
    if (!vornfilm::image::Runs(path)) {
        state.SkipWithError("this processor does not run the path");
        return;
    }
    const int keyPercent = static_cast<int>(state.range(1));
    const int32_t targetWidth = 640 + targetSide, margin = targetSide / 2;
    Palette palette;
    Bitmap source(640, 512, 640, 512, 8, &palette.p);
    Bitmap target(targetWidth, 512 + targetSide, targetWidth, 512 + targetSide, 8, &palette.p);
    FillRandom(source.d, keyPercent, 0);
    VornDIB_Clear(&target.d, 7);
    const size_t bytes = source.d.header->biSizeImage;
    uint8_t *const into = target.d.pixels + margin * targetWidth + margin;
    auto copy = [&] {
        vornfilm::image::CopyTransparentBytes(path, into, source.d.pixels, 640, 512, targetWidth, 640, 0);
        benchmark::ClobberMemory();
    };
    for (auto _ : state)
        copy();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    state.counters["vs_memcpy"] = RatioToMemcpy(copy, target.d.pixels, source.d.pixels, bytes);
#if defined(__SSE2__)
    if (path == vornfilm::image::TransparentCopyPath::Sse2)
        state.counters["vs_sse2_copy"] =
            RatioToCopy(copy, CopyWithSse2, target.d.pixels, source.d.pixels, bytes);
#endif
}

// Rows end to end in both bitmaps, copied as one long row.
void BM_TransparentCopyPath(benchmark::State &state) {
    TransparentCopyOnto(state, 0);
}
BENCHMARK(BM_TransparentCopyPath)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 50, 100}})
    ->ArgNames({"path", "key_percent"});

// The same rows 32 pixels in from each side of a wider bitmap: every row on
// its own, as when a sprite is plotted.
void BM_TransparentCopyRowsApart(benchmark::State &state) {
    TransparentCopyOnto(state, 64);
}
BENCHMARK(BM_TransparentCopyRowsApart)
    ->ArgsProduct({{0, 1, 2, 3}, {0, 50, 100}})
    ->ArgNames({"path", "key_percent"});

void BM_PlotDoubledInto32Bit(benchmark::State &state) {
    Palette palette;
    Bitmap source(320, 256, 640, 512, 8, &palette.p);
    Bitmap target(640, 512, 640, 512, 32, nullptr);
    FillRandom(source.d, 0, 0);
    const HDC dc = VornDIB_GetDC(&target.d);
    auto plot = [&] {
        VornDIB_Plot(&source.d, dc, 0, 0);
        benchmark::ClobberMemory();
    };
    for (auto _ : state)
        plot();
    const size_t bytes = target.d.header->biSizeImage;
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
    // The bytes written: a whole 32-bit destination, from a buffer of its size.
    Bitmap peer(640, 512, 640, 512, 32, nullptr);
    state.counters["vs_memcpy"] = RatioToMemcpy(plot, target.d.pixels, peer.d.pixels, bytes);
    VornDIB_ReleaseDC(&target.d);
}
BENCHMARK(BM_PlotDoubledInto32Bit);

// memcpy between two bitmaps like the ones above, for the absolute figures.
void BM_MemcpyBitmap(benchmark::State &state) {
    const auto bits = static_cast<uint32_t>(state.range(0));
    Palette palette;
    Bitmap from(640, 512, 640, 512, bits, &palette.p);
    Bitmap to(640, 512, 640, 512, bits, &palette.p);
    const size_t bytes = to.d.header->biSizeImage;
    for (auto _ : state) {
        std::memcpy(to.d.pixels, from.d.pixels, bytes);
        benchmark::DoNotOptimize(to.d.pixels);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));
}
BENCHMARK(BM_MemcpyBitmap)->Arg(8)->Arg(32)->ArgName("bits");

} // namespace

BENCHMARK_MAIN();
