/*
 * Joins the length word of a compressed frame to the two decoders. Both entry points reject a span
 * too short for that word, size the code table from it, and pass on the stream after it.
 * DecodeByExpansion goes first; an empty result means no row was touched, so DecodeByLinks can
 * start afresh.
 */
#include "film/frame_decoder.hpp"

#include <vornfilm/film_format.hpp>

#include <algorithm>

namespace vornfilm::detail {

namespace {

int32_t FrameLength(std::span<const uint8_t> frame) {
    return static_cast<int32_t>(format::LoadLE32(frame.data()));
}

} // namespace

std::span<const uint8_t> CodeStreamOf(std::span<const uint8_t> frame) {
    const int32_t frameLength = FrameLength(frame);
    // The word is untrusted: a word of 10 in a 12-byte span gives min(6, 8) = 6 bytes, and a
    // negative one gives none. The span itself must hold at least 4 bytes, or the subtraction
    // wraps.
    const size_t streamBytes =
        frameLength < 4 ? 0 : std::min<size_t>(size_t(frameLength) - 4, frame.size() - 4);
    return frame.subspan(4, streamBytes);
}

std::optional<DecodeOutcome> DecodeByExpansion(std::span<const uint8_t> frame, const RowTarget &target,
                                               std::span<uint32_t> starts, std::span<uint8_t> scratch,
                                               int bitsPerPixel) {
    if (frame.size() < format::kFrameLengthBytes) return DecodeOutcome{StreamFault::NoEndCode, 0, false};
    const size_t frameBytes = target.FrameBytes();
    // Testing the size first keeps the subtraction from wrapping.
    if (scratch.size() < frameBytes || scratch.size() - frameBytes < kExpandSlack) return std::nullopt;
    const auto tableEntries = static_cast<uint64_t>(CodeTableBytes(FrameLength(frame)) / 4);
    const ExpandResult expanded =
        ExpandCodeStream(CodeStreamOf(frame), starts, scratch, frameBytes, tableEntries);
    if (!expanded.fits) return std::nullopt;
    // Rows are placed whatever expanded.fault says; the fault is only reported.
    PlaceDecodedRows(scratch.first(static_cast<size_t>(expanded.decodedLength)), target,
                     ByteOrderForDepth(bitsPerPixel));
    return DecodeOutcome{expanded.fault, expanded.codeCount, false};
}

DecodeOutcome DecodeByLinks(std::span<const uint8_t> frame, const RowTarget &target,
                            std::span<uint32_t> links, std::span<uint32_t> lengths, int bitsPerPixel) {
    if (frame.size() < format::kFrameLengthBytes) return {StreamFault::NoEndCode, 0, false};
    const auto tableEntries = static_cast<uint64_t>(CodeTableBytes(FrameLength(frame)) / 4);
    const CodeTableResult codes = DecodeByChains(CodeStreamOf(frame), tableEntries, links, lengths, target,
                                                 ByteOrderForDepth(bitsPerPixel));
    return {codes.fault, codes.codeCount, true};
}

} // namespace vornfilm::detail
