// StretchDIBits of the platform layer (platform/posix), beside memcpy of the
// bytes each draw writes, measured alternately in the same run: `vs_memcpy`.
// The cases are what the library and its hosts draw into a 640 x 512 bitmap:
// the 320 x 256 8-bit film shown at 640 x 512 in a 32-bit bitmap (what
// VornDIB_Plot draws), the other integer scales, the doubled-pixel films'
// 2x1 and 1x2, a mirrored and a clipped draw, 24- and 16-bit destinations,
// and 4- and 1-bit sources.
//
// In the 32-bit Windows build the same layer is built from its own sources
// (our declarations in place of <windows.h>) and run under wine or Windows;
// there the system's GDI draws each case too, into a DIB section of its own,
// in the same loop: `system_vs_memcpy` is its time over the same memcpy, and
// `same_as_system` says whether both drew the same bytes.
#include <vornfilm/platform.h>

#include <benchmark/benchmark.h>

#if defined(_WIN32)
#include "bench/support/system_gdi.hpp"
#endif

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int32_t kTargetWidth = 640;
constexpr int32_t kTargetHeight = 512;

struct Case {
    const char *name;
    int32_t sourceWidth, sourceHeight;
    uint16_t sourceBits;
    int32_t x, y, width, height; // the destination rectangle, signed as StretchDIBits takes it
    uint16_t targetBits;
};

// Destinations are 640 x 512; a negative width mirrors (from x + width + 1 to x).
constexpr Case kCases[] = {
    {"1x", 640, 512, 8, 0, 0, 640, 512, 32},
    {"2x", 320, 256, 8, 0, 0, 640, 512, 32},
    {"3x", 213, 170, 8, 0, 0, 639, 510, 32},
    {"4x", 160, 128, 8, 0, 0, 640, 512, 32},
    {"2x1", 320, 512, 8, 0, 0, 640, 512, 32},
    {"1x2", 640, 256, 8, 0, 0, 640, 512, 32},
    {"2x_mirrored", 320, 256, 8, 639, 0, -640, 512, 32},
    {"2x_clipped", 320, 256, 8, -160, -128, 640, 512, 32},
    {"2x_into_24", 320, 256, 8, 0, 0, 640, 512, 24},
    {"2x_into_16", 320, 256, 8, 0, 0, 640, 512, 16},
    {"2x_from_4", 320, 256, 4, 0, 0, 640, 512, 32},
    {"2x_from_1", 320, 256, 1, 0, 0, 640, 512, 32},
};

uint32_t Stride(int32_t width, uint16_t bits) {
    return (static_cast<uint32_t>(width) * bits + 31) / 32 * 4;
}

// A bottom-up BI_RGB header with its colour table behind it, as the library keeps its bitmaps.
struct DibInfo {
    std::vector<uint32_t> storage; // BITMAPINFOHEADER, then the table; 32-bit aligned
    DibInfo(int32_t width, int32_t height, uint16_t bits, std::mt19937 &random) {
        const uint32_t colours = bits <= 8 ? 1u << bits : 0;
        storage.assign((sizeof(BITMAPINFOHEADER) + colours * sizeof(RGBQUAD)) / 4, 0);
        BITMAPINFOHEADER &header = *Header();
        header.biSize = sizeof(BITMAPINFOHEADER);
        header.biWidth = width;
        header.biHeight = height;
        header.biPlanes = 1;
        header.biBitCount = bits;
        header.biCompression = BI_RGB;
        header.biSizeImage = Stride(width, bits) * static_cast<uint32_t>(height);
        header.biClrUsed = colours;
        for (uint32_t i = 0; i < colours; ++i)
            storage[sizeof(BITMAPINFOHEADER) / 4 + i] = random() & 0xFFFFFFu;
    }
    BITMAPINFOHEADER *Header() { return reinterpret_cast<BITMAPINFOHEADER *>(storage.data()); }
    const BITMAPINFO *Info() const { return reinterpret_cast<const BITMAPINFO *>(storage.data()); }
};

// A DIB section of the platform layer selected in a memory DC, picking pixels.
class Target {
  public:
    Target(const DibInfo &info) {
        dc_ = CreateCompatibleDC(nullptr);
        void *bits = nullptr;
        bitmap_ = CreateDIBSection(dc_, info.Info(), DIB_RGB_COLORS, &bits, nullptr, 0);
        pixels_ = static_cast<uint8_t *>(bits);
        if (dc_ != nullptr && bitmap_ != nullptr) {
            previous_ = SelectObject(dc_, bitmap_);
            SetStretchBltMode(dc_, COLORONCOLOR);
        }
    }
    ~Target() {
        if (previous_ != nullptr) SelectObject(dc_, previous_);
        if (bitmap_ != nullptr) DeleteObject(bitmap_);
        if (dc_ != nullptr) DeleteDC(dc_);
    }
    Target(const Target &) = delete;
    Target &operator=(const Target &) = delete;
    bool Ready() const { return previous_ != nullptr; }
    HDC Dc() const { return dc_; }
    uint8_t *Pixels() const { return pixels_; }

  private:
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    uint8_t *pixels_ = nullptr;
};

double Median(std::vector<double> &times) {
    std::nth_element(times.begin(), times.begin() + static_cast<ptrdiff_t>(times.size() / 2), times.end());
    return times[times.size() / 2];
}

// The bytes a draw writes: the part of its rectangle inside the destination.
size_t BytesDrawn(const Case &c) {
    const int32_t left = c.width < 0 ? c.x + c.width + 1 : c.x;
    const int32_t top = c.height < 0 ? c.y + c.height + 1 : c.y;
    const int32_t right = left + (c.width < 0 ? -c.width : c.width);
    const int32_t bottom = top + (c.height < 0 ? -c.height : c.height);
    const int64_t columns = std::min(right, kTargetWidth) - std::max(left, 0);
    const int64_t rows = std::min(bottom, kTargetHeight) - std::max(top, 0);
    return static_cast<size_t>(columns * rows * (c.targetBits / 8));
}

void BM_StretchDIBits(benchmark::State &state, const Case &c) {
    std::mt19937 random(42);
    DibInfo sourceInfo(c.sourceWidth, c.sourceHeight, c.sourceBits, random);
    std::vector<uint8_t> source(sourceInfo.Header()->biSizeImage);
    for (uint8_t &byte : source)
        byte = static_cast<uint8_t>(random());
    DibInfo targetInfo(kTargetWidth, kTargetHeight, c.targetBits, random);
    Target target(targetInfo);
    if (!target.Ready()) {
        state.SkipWithError("no DIB section");
        return;
    }
    auto draw = [&] {
        const int lines =
            StretchDIBits(target.Dc(), c.x, c.y, c.width, c.height, 0, 0, c.sourceWidth, c.sourceHeight,
                          source.data(), sourceInfo.Info(), DIB_RGB_COLORS, SRCCOPY);
        benchmark::DoNotOptimize(lines);
        benchmark::ClobberMemory();
        return lines;
    };
    if (draw() != c.sourceHeight) {
        state.SkipWithError("StretchDIBits failed");
        return;
    }
    for (auto _ : state)
        draw();
    const size_t bytes = BytesDrawn(c);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes));

    // The peer copy writes as many bytes into the destination's own pixels,
    // from a section like it: both page-aligned, as memcpy's speed depends
    // on where its two buffers sit.
    const size_t targetBytes = targetInfo.Header()->biSizeImage;
    Target peer(targetInfo);
    if (!peer.Ready()) {
        state.SkipWithError("no DIB section");
        return;
    }
    std::memset(peer.Pixels(), 0x5A, targetBytes);
    auto copy = [&] {
        std::memcpy(target.Pixels(), peer.Pixels(), bytes);
        benchmark::DoNotOptimize(target.Pixels());
        benchmark::ClobberMemory();
    };
#if defined(_WIN32)
    vornfilm::bench::SystemGdiTarget system(targetInfo.Info());
    auto drawBySystem = [&] {
        const int lines = system.Draw(c.x, c.y, c.width, c.height, c.sourceWidth, c.sourceHeight,
                                      source.data(), sourceInfo.Info());
        benchmark::DoNotOptimize(lines);
        benchmark::ClobberMemory();
    };
#endif
    using Clock = std::chrono::steady_clock;
    const auto since = [](Clock::time_point t) {
        return std::chrono::duration<double, std::nano>(Clock::now() - t).count();
    };
    std::vector<double> drawTimes, copyTimes, systemTimes;
    for (int i = 0; i < 41; ++i) {
        auto t = Clock::now();
        draw();
        drawTimes.push_back(since(t));
        t = Clock::now();
        copy();
        copyTimes.push_back(since(t));
#if defined(_WIN32)
        if (system.Ready()) {
            t = Clock::now();
            drawBySystem();
            systemTimes.push_back(since(t));
        }
#endif
    }
    const double copyTime = Median(copyTimes);
    state.counters["vs_memcpy"] = Median(drawTimes) / copyTime;
#if defined(_WIN32)
    if (!systemTimes.empty()) {
        state.counters["system_vs_memcpy"] = Median(systemTimes) / copyTime;
        // Both over the same fill, so that what either leaves alone counts too.
        std::memset(target.Pixels(), 0x33, targetBytes);
        std::memset(system.Pixels(), 0x33, targetBytes);
        draw();
        drawBySystem();
        state.counters["same_as_system"] = std::memcmp(target.Pixels(), system.Pixels(), targetBytes) == 0;
    }
#endif
}

const bool kRegistered = [] {
    for (const Case &c : kCases)
        benchmark::RegisterBenchmark((std::string("BM_StretchDIBits/") + c.name).c_str(), BM_StretchDIBits,
                                     c);
    return true;
}();

} // namespace

BENCHMARK_MAIN();
