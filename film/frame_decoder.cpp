/*
 * Cuts the code stream out of a compressed frame and sends it down one of two routes: expansion
 * into scratch followed by row placement, or decoding through tables straight into the rows.
 * DecodeFrame tries the first and falls back to the second itself, while DecodeByExpansion and
 * DecodeByLinks leave that step to the caller. No state is kept between calls; tables and scratch
 * are the caller's working memory.
 */
#include "film/frame_decoder.hpp"

#include <vornfilm/film_format.hpp>

#include <algorithm>

namespace vornfilm::detail {

namespace {

// Needs four readable bytes, so the callers test the span's size first. The word is taken as
// signed and may be negative or larger than the span.
int32_t FrameLength(std::span<const uint8_t> frame) {
    return static_cast<int32_t>(format::LoadLE32(frame.data()));
}

// The code stream: the bytes after the length word, as many as the word says
// and the span holds.
std::span<const uint8_t> StreamOf(std::span<const uint8_t> frame) {
    const int32_t frameLength = FrameLength(frame);
    // A length word of 100 in a span of 50 bytes gives min(96, 46) = 46. Lengths below 4 are
    // caught first, because the subtraction in size_t would wrap.
    const size_t streamBytes =
        frameLength < 4 ? 0 : std::min<size_t>(size_t(frameLength) - 4, frame.size() - 4);
    return frame.subspan(4, streamBytes);
}

} // namespace

// An empty result means the rows are still untouched, so the caller can pass the same target to
// DecodeByLinks.
std::optional<DecodeOutcome> DecodeByExpansion(std::span<const uint8_t> frame, const RowTarget &target,
                                               std::span<uint32_t> starts, std::span<uint8_t> scratch,
                                               int bitsPerPixel) {
    if (frame.size() < format::kFrameLengthBytes) return DecodeOutcome{StreamFault::NoEndCode, 0, false};
    const size_t frameBytes = target.FrameBytes();
    // Testing the size first keeps the subtraction from wrapping.
    if (scratch.size() < frameBytes || scratch.size() - frameBytes < kExpandSlack) return std::nullopt;
    // `starts` may be smaller than the full code table, so the table's entry count is passed
    // separately to keep the code limit tied to the frame's length.
    const auto tableEntries = static_cast<uint64_t>(CodeTableBytes(FrameLength(frame)) / 4);
    const ExpandResult expanded = ExpandCodeStream(StreamOf(frame), starts, scratch, frameBytes, tableEntries);
    if (!expanded.fits) return std::nullopt;
    // This runs after a stream fault too: what was decoded before the fault is still shown.
    PlaceDecodedRows(scratch.first(static_cast<size_t>(expanded.decodedLength)), target,
                     ByteOrderForDepth(bitsPerPixel));
    return DecodeOutcome{expanded.fault, expanded.codeCount, false};
}

DecodeOutcome DecodeByLinks(std::span<const uint8_t> frame, const RowTarget &target, std::span<uint32_t> links,
                            std::span<uint32_t> lengths, int bitsPerPixel) {
    if (frame.size() < format::kFrameLengthBytes) return {StreamFault::NoEndCode, 0, false};
    const auto tableEntries = static_cast<uint64_t>(CodeTableBytes(FrameLength(frame)) / 4);
    const CodeTableResult codes =
        DecodeByChains(StreamOf(frame), tableEntries, links, lengths, target, ByteOrderForDepth(bitsPerPixel));
    return {codes.fault, codes.codeCount, true};
}

DecodeOutcome DecodeFrame(std::span<const uint8_t> frame, const RowTarget &target, std::span<uint32_t> table,
                          std::span<uint8_t> scratch, int bitsPerPixel) {
    DecodeOutcome outcome;
    if (frame.size() < 4) {
        outcome.fault = StreamFault::NoEndCode;
        return outcome;
    }
    const std::span<const uint8_t> stream = StreamOf(frame);
    const ByteOrder order = ByteOrderForDepth(bitsPerPixel);

    const size_t frameBytes = target.FrameBytes();
    if (scratch.size() >= frameBytes && scratch.size() - frameBytes >= kExpandSlack) {
        const ExpandResult expanded = ExpandCodeStream(stream, table, scratch, frameBytes);
        // Rows are written only once the sequence is known to fit, so falling through leaves them
        // unchanged for the walk, which reuses `table`.
        if (expanded.fits) {
            PlaceDecodedRows(scratch.first(static_cast<size_t>(expanded.decodedLength)), target, order);
            outcome.fault = expanded.fault;
            outcome.codeCount = expanded.codeCount;
            return outcome;
        }
    }
    // The table must be built first: the walk starts from its code count and follows its entries.
    const CodeTableResult codes = BuildCodeTable(stream, table);
    WriteRowsByWalk(table, codes.codeCount, target, order);
    outcome.fault = codes.fault;
    outcome.codeCount = codes.codeCount;
    outcome.walked = true;
    return outcome;
}

} // namespace vornfilm::detail
