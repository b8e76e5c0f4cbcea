/*
 * Decides whether a block of bytes is a loadable film and works out the layout that loading copies
 * from. CheckFilmData scans the chunks once, then tests rate, palette, body header, frame size and
 * frame chain in that order, and returns at the first fault with the layout filled only as far as
 * it got. The later steps rest on the earlier ones: the palette's depth code gives the horizontal
 * shift, the shifts give the frame size, and the body header gives the start of the frame chain.
 * The layout holds offsets into the data, not pointers, so a caller needs the same data again to
 * use them.
 */
#include "film/film_rules.hpp"

#include "film/chunk_area.hpp"
#include <vornfilm/film_format.hpp>

#include <cmath>
#include <initializer_list>

namespace vornfilm::detail {
namespace {

using namespace format;

// Casting a double that is out of range is undefined in C++, so such values are clamped first.
int32_t TruncateToInt32(double value) {
    if (!(value < 2147483648.0)) return INT32_MAX; // also catches NaN
    // The bound lies one below INT32_MIN because the cast cuts toward zero: -2147483648.5 still
    // becomes INT32_MIN.
    if (value <= -2147483649.0) return INT32_MIN;
    return static_cast<int32_t>(value);
}

// Works on a copy of the verdict, so the layout and frame number found so far travel with the
// fault; Describe needs both.
FilmVerdict Fault(FilmVerdict verdict, FilmFault fault, int64_t first = 0, int64_t second = 0) {
    verdict.fault = fault;
    verdict.values[0] = first;
    verdict.values[1] = second;
    return verdict;
}

// The bitmap a frame needs: row bits and image bytes in 32-bit arithmetic, as
// the bitmap works them out, and display sizes that fit 32 bits.
bool FrameFitsBitmap(const FrameGeometry &geometry, int32_t bitsPerPixel) {
    // An empty side is measured as one pixel. The caller has already kept negative sizes out.
    const int64_t width = geometry.frameWidth == 0 ? 1 : geometry.frameWidth;
    const int64_t height = geometry.frameHeight == 0 ? 1 : geometry.frameHeight;
    const int64_t rowBits = width * bitsPerPixel;
    // The 31 is the rounding added for the stride, and it must fit too: at 32 bits per pixel the
    // widest row that passes is 67108863 pixels.
    if (rowBits + 31 > INT32_MAX) return false;
    // Rows are padded to whole 32-bit words: 10 pixels of 8 bits are 80 bits, 111 / 32 = 3 words,
    // 12 bytes.
    const int64_t stride = (rowBits + 31) / 32 * 4;
    if (static_cast<uint64_t>(stride * height) > kLargestFrameImage) return false;
    // A doubled display size that wrapped below zero does not fit 32 bits.
    return geometry.frameDisplayWidth >= 0 && geometry.frameDisplayHeight >= 0;
}

} // namespace

// Shifts the source size down to the stored size and doubles the display size where the shift is
// above 1: a source width of 640 with xShift 3 is stored as 80 and shown as 160. The size shift
// uses only the low five bits of the count, while the doubling test looks at the whole value, so a
// shift of 32 leaves the size alone yet still doubles the display.
FrameGeometry ComputeFrameGeometry(int32_t sourceWidth, int32_t sourceHeight, int32_t xShift,
                                   int32_t yShift) {
    FrameGeometry geometry;
    geometry.frameWidth = sourceWidth >> (static_cast<uint32_t>(xShift) & 31);
    geometry.frameHeight = sourceHeight >> (static_cast<uint32_t>(yShift) & 31);
    // Doubled as unsigned, where overflow wraps instead of being undefined; FrameFitsBitmap then
    // refuses a result below zero.
    const auto doubled = [](int32_t size) { return static_cast<int32_t>(static_cast<uint32_t>(size) * 2u); };
    // As unsigned, a negative shift is a large number and so counts as above 1.
    geometry.frameDisplayWidth =
        static_cast<uint32_t>(xShift) <= 1 ? geometry.frameWidth : doubled(geometry.frameWidth);
    geometry.frameDisplayHeight =
        static_cast<uint32_t>(yShift) <= 1 ? geometry.frameHeight : doubled(geometry.frameHeight);
    return geometry;
}

// Gives milliseconds a frame, with fractions cut off: 15 a second is 66, and the ratio 1 / 24 is
// 41. A zero rate or divisor gives 0 instead of a division by zero, and the hundredths product
// wraps at 32 bits.
int32_t FramePeriodFromRate(uint32_t form, uint32_t value, uint32_t divisor) {
    switch (form) {
    case kRateFormHundredths:
        return static_cast<int32_t>(value * 10u);
    case kRateFormPerSecond:
        return value == 0 ? 0 : TruncateToInt32(1000.0 / value);
    case kRateFormRatio:
        return divisor == 0 ? 0 : TruncateToInt32(static_cast<double>(value) / divisor * 1000.0);
    default:
        return kDefaultFramePeriod;
    }
}

// Each frame starts with a length that counts its own length word, so adding it leads to the next
// frame, and a zero word ends the chain. With a first offset of 40 and lengths 100, 60 and 0, the
// frames lie at 40 and 140, the zero word at 200, and the count is 2. A zero word at the very
// start is a valid film of no frames.
FrameChain WalkFrameChain(const uint8_t *body, uint32_t bodySize, uint32_t firstFrameOffset,
                          FrameSink *frames) {
    FrameChain chain;
    uint64_t offset = firstFrameOffset;
    for (uint32_t frame = 0;; ++frame) {
        // The sum is 64-bit, so a first offset near 4 GiB cannot wrap and pass.
        if (offset + kFrameLengthBytes > bodySize) {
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
        // Set before the tests so that each fault below already names its frame and length.
        chain.frame = frame;
        chain.values[0] = length;
        if (length < 0) {
            chain.fault = FilmFault::NegativeLength;
            return chain;
        }
        // Together with the two tests around it, this makes every step move forward by at least a
        // length word, so the walk must end.
        if (length < static_cast<int32_t>(kFrameLengthBytes)) {
            chain.fault = FilmFault::LengthBelowWord;
            return chain;
        }
        // The test at the top of the loop keeps offset below bodySize, so the subtraction cannot
        // wrap.
        if (static_cast<uint64_t>(length) > bodySize - offset) {
            chain.fault = FilmFault::FrameRunsPast;
            chain.values[1] = static_cast<int64_t>(bodySize - offset);
            return chain;
        }
        // The sink gets a frame only once its length has passed, but before the rest of the chain
        // is known. After a later fault it still holds the earlier frames, and its owner has to
        // drop them.
        if (frames != nullptr && !frames->Add(static_cast<uint32_t>(offset), length)) {
            chain.fault = FilmFault::NoMemory;
            return chain;
        }
        offset += static_cast<uint64_t>(length);
    }
}

FilmVerdict CheckFilmData(const uint8_t *data, uint32_t size, FrameSink *frames) {
    FilmVerdict verdict;
    FilmLayout &layout = verdict.layout;
    // One scan; the first chunk with a tag counts, and damage ends the scan.
    ChunkView body, pale, rate, sounds, events, chunk;
    bool hasBody = false, hasPale = false, hasRate = false;
    for (uint64_t offset = 0; ReadChunkAt(data, size, offset, chunk) == ChunkStep::Chunk;
         offset = chunk.nextOffset) {
        const auto take = [&](uint32_t tag, ChunkView &view, bool &found) {
            if (chunk.tag == tag && !found) {
                view = chunk;
                found = true;
            }
        };
        take(kTagZolf, body, hasBody);
        take(kTagPale, pale, hasPale);
        take(kTagRate, rate, hasRate);
        // Sounds and events are optional, so their flags go straight into the layout and their
        // absence is no fault.
        take(kTagSoun, sounds, layout.hasSounds);
        take(kTagDir1, events, layout.hasEvents);
    }
    if (!hasBody) return Fault(verdict, FilmFault::NoBody);
    if (!hasPale) return Fault(verdict, FilmFault::NoPalette);
    layout.bodyOffset = body.headerOffset + kChunkHeaderBytes;
    layout.bodySize = body.dataSize;
    // Without the matching chunk these offsets mean nothing; test hasSounds and hasEvents first,
    // as BuildSoundtrack does.
    layout.soundOffset = sounds.headerOffset + kChunkHeaderBytes;
    layout.soundSize = sounds.dataSize;
    layout.eventOffset = events.headerOffset + kChunkHeaderBytes;
    layout.eventSize = events.dataSize;

    if (hasRate) {
        const uint8_t *words = data + rate.headerOffset + kChunkHeaderBytes;
        // The form is read only if the chunk holds it. A ratio needs the longer chunk because it
        // also carries a divisor.
        const bool ratio = rate.dataSize >= 4 && LoadLE32(words + kRateForm) == kRateFormRatio;
        const uint32_t need = ratio ? kRateRatioBytes : kRateBytes;
        if (rate.dataSize < need) return Fault(verdict, FilmFault::ShortRate, rate.dataSize, need);
        layout.hasRate = true;
        layout.rateForm = LoadLE32(words + kRateForm);
        layout.rateValue = LoadLE32(words + kRateValue);
        layout.rateDivisor = ratio ? LoadLE32(words + kRateDivisor) : 0;
    }

    const uint8_t *paleData = data + pale.headerOffset + kChunkHeaderBytes;
    if (pale.dataSize < kPaleWords) return Fault(verdict, FilmFault::ShortPalette, pale.dataSize, kPaleWords);
    for (uint32_t i = 0; i < kPaleHeaderWords; ++i)
        layout.paleWords[i] = LoadLE32(paleData + 4 * i);
    const uint32_t bppLog2 = LoadLE32(paleData + kPaleDepthCode);
    // Must come before the palette counts and the shift by this code further down, which rely on a
    // valid one.
    if (!ValidDepthCode(bppLog2)) return Fault(verdict, FilmFault::BadDepth, bppLog2);
    layout.paletteWordCount = PaletteWordCount(bppLog2, LoadLE32(paleData + kPaleFlags));
    const uint32_t paleNeed = kPaleWords + 4 * layout.paletteWordCount;
    if (pale.dataSize < paleNeed) return Fault(verdict, FilmFault::ShortPalette, pale.dataSize, paleNeed);
    layout.paletteOffset = pale.headerOffset + kChunkHeaderBytes + kPaleWords;
    const uint32_t colours = PaletteColourCount(bppLog2);
    // The limit is the colour count of the depth, not the number of palette words stored.
    for (const uint32_t at : {kPaleEntryIndex0, kPaleEntryIndex1})
        if (LoadLE32(paleData + at) >= colours)
            return Fault(verdict, FilmFault::EntryOutside, LoadLE32(paleData + at), colours);
    layout.bitsPerPixel = int32_t{1} << bppLog2;
    // Unsigned arithmetic wraps, and the cast then gives a negative shift: 3 + 0 - 5 becomes -2,
    // which ComputeFrameGeometry applies as a shift by 30.
    layout.xShift = static_cast<int32_t>(bppLog2 + LoadLE32(paleData + kPaleXShiftAdd) -
                                         LoadLE32(paleData + kPaleXShiftSub));
    layout.yShift = static_cast<int32_t>(LoadLE32(paleData + kPaleYShift));

    const uint8_t *bodyData = data + layout.bodyOffset;
    if (layout.bodySize < kBodyHeaderBytes)
        return Fault(verdict, FilmFault::ShortBodyHeader, layout.bodySize);
    layout.firstFrameOffset = LoadLE32(bodyData + kBodyFirstFrameOffset);
    layout.bodyFlags = LoadLE32(bodyData + kBodyFlags);
    layout.geometry =
        ComputeFrameGeometry(LoadLE32Signed(bodyData + kBodySourceWidth),
                             LoadLE32Signed(bodyData + kBodySourceHeight), layout.xShift, layout.yShift);
    // A negative size loads as it is; no bitmap is made for it, so its size
    // is not checked against one.
    const FrameGeometry &geometry = layout.geometry;
    if (geometry.frameWidth >= 0 && geometry.frameHeight >= 0 &&
        !FrameFitsBitmap(geometry, layout.bitsPerPixel))
        return Fault(verdict, FilmFault::FrameTooLarge, geometry.frameWidth, geometry.frameHeight);

    // The walk comes last, so a film refused for any earlier reason leaves the sink untouched.
    // Offsets from here on count from the start of the body, not of the file.
    const FrameChain chain = WalkFrameChain(bodyData, layout.bodySize, layout.firstFrameOffset, frames);
    if (chain.fault != FilmFault::None) {
        verdict.frame = chain.frame;
        return Fault(verdict, chain.fault, chain.values[0], chain.values[1]);
    }
    layout.frameCount = chain.frameCount;
    return verdict;
}

} // namespace vornfilm::detail
