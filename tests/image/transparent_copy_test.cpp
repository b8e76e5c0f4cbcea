// The transparent copy through each of its paths in turn, against the byte
// rule applied one byte at a time: rows of every width up to past two of
// the widest steps, at every alignment, with keys scattered, in runs, or
// everywhere, rows walked either way, apart or following one another, and
// canary bytes around each target row that no path may touch.
#include "image/transparent_bytes.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

using vornfilm::image::TransparentCopyPath;

constexpr uint8_t kCanary = 0xC5;
constexpr size_t kGuard = 48; // canary bytes before and after each target row

const char *Name(TransparentCopyPath path) {
    switch (path) {
    case TransparentCopyPath::Plain:
        return "plain";
    case TransparentCopyPath::Sse2:
        return "sse2";
    case TransparentCopyPath::Avx2:
        return "avx2";
    case TransparentCopyPath::Avx512Bw:
        return "avx512bw";
    }
    return "?";
}

enum class KeyPattern { scattered, runs, everywhere, nowhere };

// A source row: scattered keys at a random rate, or runs of keys and of
// other bytes of random lengths, long enough to fill whole vector blocks.
void FillSourceRow(uint8_t *row, size_t width, uint8_t key, KeyPattern pattern, std::mt19937 &random) {
    const auto other = [&] {
        auto v = static_cast<uint8_t>(random());
        return v == key ? static_cast<uint8_t>(key ^ 0x80) : v;
    };
    const int percent = int(random() % 101);
    for (size_t i = 0; i < width;) {
        if (pattern == KeyPattern::runs) {
            const size_t run = 1 + random() % 200;
            const bool keys = random() % 2 != 0;
            for (size_t j = 0; j < run && i < width; ++j, ++i)
                row[i] = keys ? key : other();
            continue;
        }
        const bool isKey = pattern == KeyPattern::everywhere ||
                           (pattern == KeyPattern::scattered && int(random() % 100) < percent);
        row[i++] = isKey ? key : other();
    }
}

TEST(TransparentCopy, EveryPathFollowsTheByteRule) {
    const TransparentCopyPath paths[] = {TransparentCopyPath::Plain, TransparentCopyPath::Sse2,
                                         TransparentCopyPath::Avx2, TransparentCopyPath::Avx512Bw};
    ASSERT_TRUE(vornfilm::image::Runs(TransparentCopyPath::Plain));
#if defined(__x86_64__) || defined(_M_X64) || defined(__SSE2__)
    EXPECT_TRUE(vornfilm::image::Runs(TransparentCopyPath::Sse2)) << "every x86 build here has SSE2";
#endif
    EXPECT_EQ(vornfilm::image::FastestTransparentCopyPath(),
              vornfilm::image::Runs(TransparentCopyPath::Avx512Bw) ? TransparentCopyPath::Avx512Bw
              : vornfilm::image::Runs(TransparentCopyPath::Avx2)   ? TransparentCopyPath::Avx2
              : vornfilm::image::Runs(TransparentCopyPath::Sse2)   ? TransparentCopyPath::Sse2
                                                                   : TransparentCopyPath::Plain);
    for (const TransparentCopyPath path : paths) {
        if (!vornfilm::image::Runs(path)) {
            std::printf("transparent copy: the %s path does not run on this processor\n", Name(path));
            continue;
        }
        std::mt19937 random(0xC0FFEEu + unsigned(path));
        for (int round = 0; round < 1500; ++round) {
            // Every width up to 300 in turn, then wide rows at random.
            const size_t width = round < 301 ? size_t(round) : 301 + random() % 1700;
            const size_t rows = 1 + random() % 3;
            const auto key = static_cast<uint8_t>(random());
            const auto pattern = static_cast<KeyPattern>(random() % 4);
            const size_t fromAlign = random() % 32, toAlign = random() % 32;
            // Packed rows follow one another in both bitmaps, as in a whole frame.
            const bool packed = random() % 4 == 0;
            const size_t fromStride = packed ? width : fromAlign + width + random() % 8;
            const size_t toStride = packed ? width : kGuard + toAlign + width + kGuard;
            const bool fromUp = random() % 2 != 0, toUp = random() % 2 != 0;
            const size_t fromSkip = fromAlign, toSkip = kGuard + toAlign; // to the first row

            std::vector<uint8_t> from(fromSkip + (rows - 1) * fromStride + width);
            for (size_t r = 0; r < rows; ++r)
                FillSourceRow(from.data() + r * fromStride + fromSkip, width, key, pattern, random);
            std::vector<uint8_t> target(toSkip + (rows - 1) * toStride + width + kGuard, kCanary);
            for (size_t r = 0; r < rows; ++r)
                for (size_t i = 0; i < width; ++i)
                    target[toSkip + r * toStride + i] = static_cast<uint8_t>(random());

            // Row r of the copy goes to target row r, or rows - 1 - r walking backwards.
            std::vector<uint8_t> want = target;
            for (size_t r = 0; r < rows; ++r) {
                const uint8_t *in = from.data() + (fromUp ? rows - 1 - r : r) * fromStride + fromSkip;
                uint8_t *out = want.data() + (toUp ? rows - 1 - r : r) * toStride + toSkip;
                for (size_t i = 0; i < width; ++i)
                    if (in[i] != key) out[i] = in[i];
            }
            const std::vector<uint8_t> fromBefore = from;
            const auto start = [](std::vector<uint8_t> &v, size_t stride, size_t rowCount, bool up,
                                  size_t skip) { return v.data() + (up ? rowCount - 1 : 0) * stride + skip; };
            vornfilm::image::CopyTransparentBytes(path, start(target, toStride, rows, toUp, toSkip),
                                                  start(from, fromStride, rows, fromUp, fromSkip), width,
                                                  rows, toUp ? -ptrdiff_t(toStride) : ptrdiff_t(toStride),
                                                  fromUp ? -ptrdiff_t(fromStride) : ptrdiff_t(fromStride),
                                                  key);
            ASSERT_EQ(target, want) << Name(path) << " round " << round << ": width " << width << ", " << rows
                                    << " rows" << (packed ? " packed" : "") << ", key " << int(key)
                                    << ", pattern " << int(pattern);
            ASSERT_EQ(from, fromBefore) << Name(path) << " round " << round << " wrote to its source";
        }
    }
}

} // namespace
