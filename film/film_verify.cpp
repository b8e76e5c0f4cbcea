// The film checker's frame verification: each frame's code stream read as the
// decoder reads it, its fault said in words.
#include <vornfilm/film_check.hpp>
#include <vornfilm/film_format.hpp>

#include "film/code_chain.hpp"
#include "film/code_table.hpp"

#include <memory>
#include <new>
#include <string>

namespace vornfilm {
namespace {

using detail::StreamFault;

// Bytes of pixels the decoded sequence must cover: the bitmap's rows without
// their padding. 0 for a frame size that has no bitmap.
uint64_t FramePixelBytes(const VornFilm &film) {
    // A result of 0 means that no decoded length can be too short, so such a film gets only stream
    // faults and table entry faults reported.
    if (film.frameWidth < 0 || film.frameHeight < 0) return 0;
    // The bits are rounded up to whole bytes: 10 pixels at 1 bit give (10 + 7) / 8 = 2. Widening
    // before the multiplication keeps a large width from wrapping at 32 bits.
    const uint64_t rowBytes = (uint64_t(uint32_t(film.bitsPerPixel)) * uint32_t(film.frameWidth) + 7) / 8;
    return rowBytes * uint32_t(film.frameHeight);
}

// What is wrong with a frame's stream, in words; empty when nothing is.
std::string Describe(const detail::StreamMeasure &measure, uint64_t frameBytes) {
    const std::string after = " (after " + std::to_string(measure.codes.codeCount) + " codes)";
    // Each fault returns at once, so the length test below sees only streams that reached their
    // end code.
    switch (measure.codes.fault) {
    case StreamFault::None:
        break;
    case StreamFault::NoEndCode:
        return "no end code" + after;
    case StreamFault::UndefinedCode:
        return "a code that is not defined yet" + after;
    case StreamFault::CodeTooLarge:
        return "a code above " + std::to_string(format::kLargestCode) + after;
    case StreamFault::TableFull:
        return "more codes than the frame's length can hold" + after;
    }
    // Only a short sequence is a fault. With 320 bytes needed, 300 are reported and 400 pass,
    // since the decoder then uses the last 320.
    if (measure.decodedBytes < frameBytes)
        return "decoded sequence of " + std::to_string(measure.decodedBytes) +
               " bytes is shorter than the frame's " + std::to_string(frameBytes);
    return {};
}

} // namespace

std::vector<FrameFault> VerifyFrames(const VornFilm &film) {
    std::vector<FrameFault> faults;
    // An empty list also comes back when there is nothing to check or the body does not lock, so
    // it does not prove that frames were read.
    if (film.body == nullptr || film.frames == nullptr || film.frameCount <= 0) return faults;
    const auto *body = static_cast<const uint8_t *>(GlobalLock(film.body));
    if (body == nullptr) return faults;
    const uint64_t bodySize = GlobalSize(film.body);
    // One buffer, sized for the largest chain, serves every frame in turn.
    std::unique_ptr<uint32_t[]> tables(new uint32_t[2 * detail::kChainEntries]);
    const uint64_t frameBytes = FramePixelBytes(film);
    for (int32_t i = 0; i < film.frameCount; ++i) {
        const VornFilmFrame &entry = film.frames[i];
        // Negative values must be ruled out before the casts, which would turn them into huge
        // offsets. The sum is taken in 64 bits so it cannot wrap, and the minimum length keeps the
        // subtraction below from going under zero. A bad entry is reported and skipped; later
        // frames are still checked.
        if (entry.frameOffset < 0 || entry.frameLength < int32_t{format::kFrameLengthBytes} ||
            uint64_t(entry.frameOffset) + uint64_t(entry.frameLength) > bodySize) {
            faults.push_back({i, "frame table entry outside the body"});
            continue;
        }
        const std::span<const uint8_t> stream(body + entry.frameOffset + format::kFrameLengthBytes,
                                              size_t(entry.frameLength) - format::kFrameLengthBytes);
        const auto tableEntries = uint64_t(detail::CodeTableBytes(entry.frameLength) / 4);
        const size_t entries = detail::ChainEntries(tableEntries);
        // Both parts are cut to `entries`, so for a small frame the second starts right behind the
        // first, not in the middle of the buffer.
        const detail::StreamMeasure measure = detail::MeasureCodeStream(
            stream, tableEntries, {tables.get(), entries}, {tables.get() + entries, entries});
        if (std::string reason = Describe(measure, frameBytes); !reason.empty())
            faults.push_back({i, std::move(reason)});
    }
    GlobalUnlock(film.body);
    return faults;
}

} // namespace vornfilm
