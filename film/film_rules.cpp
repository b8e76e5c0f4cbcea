#include "film/film_rules.hpp"

#include "film/byte_order.hpp"
#include "film/chunk_area.hpp"

#include <cmath>

namespace vornfilm::detail {
namespace {

constexpr uint32_t kRate = MakeTag("RATE");
constexpr uint32_t kPale = MakeTag("PALE");
constexpr uint32_t kZolf = MakeTag("ZOLF");

int32_t TruncateToInt32(double value) {
    if (!(value < 2147483648.0)) return INT32_MAX; // also catches NaN
    if (value <= -2147483649.0) return INT32_MIN;
    return static_cast<int32_t>(value);
}

FilmVerdict Fault(FilmVerdict verdict, FilmFault fault, int64_t first = 0, int64_t second = 0) {
    verdict.fault = fault;
    verdict.values[0] = first;
    verdict.values[1] = second;
    return verdict;
}

bool ValidDepthCode(uint32_t bppLog2) {
    return bppLog2 == 0 || bppLog2 == 2 || bppLog2 == 3 || bppLog2 == 4 || bppLog2 == 5;
}

// The bitmap a frame needs: row bits and image bytes in 32-bit arithmetic, as
// the bitmap works them out, and display sizes that fit 32 bits.
bool FrameFitsBitmap(const FrameGeometry &geometry, int32_t bitsPerPixel) {
    const int64_t width = geometry.frameWidth == 0 ? 1 : geometry.frameWidth;
    const int64_t height = geometry.frameHeight == 0 ? 1 : geometry.frameHeight;
    const int64_t rowBits = width * bitsPerPixel;
    if (rowBits + 31 > INT32_MAX) return false;
    const int64_t stride = (rowBits + 31) / 32 * 4;
    if (static_cast<uint64_t>(stride * height) > kLargestFrameImage) return false;
    // A doubled display size that wrapped below zero does not fit 32 bits.
    return geometry.frameDisplayWidth >= 0 && geometry.frameDisplayHeight >= 0;
}

} // namespace

FrameGeometry ComputeFrameGeometry(int32_t sourceWidth, int32_t sourceHeight, int32_t xShift,
                                   int32_t yShift) {
    FrameGeometry geometry;
    geometry.frameWidth = sourceWidth >> (static_cast<uint32_t>(xShift) & 31);
    geometry.frameHeight = sourceHeight >> (static_cast<uint32_t>(yShift) & 31);
    const auto doubled = [](int32_t size) { return static_cast<int32_t>(static_cast<uint32_t>(size) * 2u); };
    geometry.frameDisplayWidth =
        static_cast<uint32_t>(xShift) <= 1 ? geometry.frameWidth : doubled(geometry.frameWidth);
    geometry.frameDisplayHeight =
        static_cast<uint32_t>(yShift) <= 1 ? geometry.frameHeight : doubled(geometry.frameHeight);
    return geometry;
}

int32_t FramePeriodFromRate(uint32_t form, uint32_t value, uint32_t divisor) {
    switch (form) {
    case 0:
        return static_cast<int32_t>(value * 10u);
    case 1:
        return value == 0 ? 0 : TruncateToInt32(1000.0 / value);
    case 2:
        return divisor == 0 ? 0 : TruncateToInt32(static_cast<double>(value) / divisor * 1000.0);
    default:
        return kDefaultFramePeriod;
    }
}

uint32_t PaletteWordCount(uint32_t bppLog2, uint32_t paletteFlags) {
    switch (bppLog2) {
    case 0:
        return 2;
    case 2:
        return 16;
    case 3:
        return (paletteFlags & 0x80) != 0 ? 256 : 16;
    default:
        return 256;
    }
}

uint32_t PaletteColourCount(uint32_t bppLog2) {
    if (bppLog2 == 0) return 2;
    if (bppLog2 == 2) return 16;
    return 256;
}

FrameChain WalkFrameChain(const uint8_t *body, uint32_t bodySize, uint32_t firstFrameOffset) {
    FrameChain chain;
    uint64_t offset = firstFrameOffset;
    for (uint32_t frame = 0;; ++frame) {
        if (offset + 4 > bodySize) {
            chain.fault = frame == 0 ? FilmFault::FirstFrameOutside : FilmFault::NoEndOfFrames;
            chain.frame = frame;
            chain.values[0] = static_cast<int64_t>(offset);
            chain.values[1] = bodySize;
            return chain;
        }
        const int32_t length = static_cast<int32_t>(LoadLE32(body + offset));
        if (length == 0) {
            chain.frameCount = frame;
            return chain;
        }
        chain.frame = frame;
        chain.values[0] = length;
        if (length < 0) {
            chain.fault = FilmFault::NegativeLength;
            return chain;
        }
        if (length < 4) {
            chain.fault = FilmFault::LengthBelowWord;
            return chain;
        }
        if (static_cast<uint64_t>(length) > bodySize - offset) {
            chain.fault = FilmFault::FrameRunsPast;
            chain.values[1] = static_cast<int64_t>(bodySize - offset);
            return chain;
        }
        offset += static_cast<uint64_t>(length);
    }
}

FilmVerdict CheckFilmData(const uint8_t *data, uint32_t size) {
    FilmVerdict verdict;
    FilmLayout &layout = verdict.layout;
    ChunkView body, pale, rate;
    if (!FindChunk(data, size, kZolf, body)) return Fault(verdict, FilmFault::NoBody);
    if (!FindChunk(data, size, kPale, pale)) return Fault(verdict, FilmFault::NoPalette);
    layout.bodyOffset = body.headerOffset + kChunkHeaderBytes;
    layout.bodySize = body.dataSize;

    if (FindChunk(data, size, kRate, rate)) {
        const uint8_t *words = data + rate.headerOffset + kChunkHeaderBytes;
        const uint32_t need = rate.dataSize >= 4 && LoadLE32(words) == 2 ? 12 : 8;
        if (rate.dataSize < need) return Fault(verdict, FilmFault::ShortRate, rate.dataSize, need);
        layout.hasRate = true;
        layout.rateForm = LoadLE32(words);
        layout.rateValue = LoadLE32(words + 4);
        layout.rateDivisor = layout.rateForm == 2 ? LoadLE32(words + 8) : 0;
    }

    const uint8_t *paleData = data + pale.headerOffset + kChunkHeaderBytes;
    if (pale.dataSize < 4 * kPaleHeaderWords)
        return Fault(verdict, FilmFault::ShortPalette, pale.dataSize, 4 * kPaleHeaderWords);
    for (uint32_t i = 0; i < kPaleHeaderWords; ++i)
        layout.paleWords[i] = LoadLE32(paleData + 4 * i);
    const uint32_t bppLog2 = layout.paleWords[3];
    if (!ValidDepthCode(bppLog2)) return Fault(verdict, FilmFault::BadDepth, bppLog2);
    layout.paletteWordCount = PaletteWordCount(bppLog2, layout.paleWords[2]);
    const uint32_t paleNeed = 4 * (kPaleHeaderWords + layout.paletteWordCount);
    if (pale.dataSize < paleNeed) return Fault(verdict, FilmFault::ShortPalette, pale.dataSize, paleNeed);
    layout.paletteOffset = pale.headerOffset + kChunkHeaderBytes + 4 * kPaleHeaderWords;
    const uint32_t colours = PaletteColourCount(bppLog2);
    for (uint32_t i = 0; i < 2; ++i)
        if (layout.paleWords[i] >= colours)
            return Fault(verdict, FilmFault::EntryOutside, layout.paleWords[i], colours);
    layout.bitsPerPixel = int32_t{1} << bppLog2;
    layout.xShift = static_cast<int32_t>(layout.paleWords[3] + layout.paleWords[5] - layout.paleWords[4]);
    layout.yShift = static_cast<int32_t>(layout.paleWords[6]);

    const uint8_t *bodyData = data + layout.bodyOffset;
    if (layout.bodySize < kBodyHeaderBytes)
        return Fault(verdict, FilmFault::ShortBodyHeader, layout.bodySize);
    layout.firstFrameOffset = LoadLE32(bodyData + 16);
    layout.bodyFlags = LoadLE32(bodyData + 36);
    layout.geometry =
        ComputeFrameGeometry(static_cast<int32_t>(LoadLE32(bodyData + 20)),
                             static_cast<int32_t>(LoadLE32(bodyData + 24)), layout.xShift, layout.yShift);
    const FrameGeometry &geometry = layout.geometry;
    if (geometry.frameWidth < 0 || geometry.frameHeight < 0)
        return Fault(verdict, FilmFault::NegativeFrameSize, geometry.frameWidth, geometry.frameHeight);
    if (!FrameFitsBitmap(geometry, layout.bitsPerPixel))
        return Fault(verdict, FilmFault::FrameTooLarge, geometry.frameWidth, geometry.frameHeight);

    const FrameChain chain = WalkFrameChain(bodyData, layout.bodySize, layout.firstFrameOffset);
    if (chain.fault != FilmFault::None) {
        verdict.frame = chain.frame;
        return Fault(verdict, chain.fault, chain.values[0], chain.values[1]);
    }
    layout.frameCount = chain.frameCount;
    return verdict;
}

} // namespace vornfilm::detail
