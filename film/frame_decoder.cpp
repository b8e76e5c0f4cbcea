#include "film/frame_decoder.hpp"

#include <vornfilm/film_format.hpp>

#include <algorithm>

namespace vornfilm::detail {

DecodeOutcome DecodeFrame(std::span<const uint8_t> frame, const RowTarget &target, std::span<uint32_t> table,
                          std::span<uint8_t> scratch, int bitsPerPixel) {
    DecodeOutcome outcome;
    if (frame.size() < 4) {
        outcome.fault = StreamFault::NoEndCode;
        return outcome;
    }
    const int32_t frameLength = static_cast<int32_t>(format::LoadLE32(frame.data()));
    const size_t streamBytes =
        frameLength < 4 ? 0 : std::min<size_t>(size_t(frameLength) - 4, frame.size() - 4);
    const std::span<const uint8_t> stream = frame.subspan(4, streamBytes);
    const ByteOrder order = ByteOrderForDepth(bitsPerPixel);

    const size_t frameBytes = target.FrameBytes();
    if (scratch.size() >= frameBytes && scratch.size() - frameBytes >= kExpandSlack) {
        const ExpandResult expanded = ExpandCodeStream(stream, table, scratch, frameBytes);
        if (expanded.fits) {
            PlaceDecodedRows(scratch.first(static_cast<size_t>(expanded.decodedLength)), target, order);
            outcome.fault = expanded.fault;
            outcome.codeCount = expanded.codeCount;
            return outcome;
        }
    }
    const CodeTableResult codes = BuildCodeTable(stream, table);
    WriteRowsByWalk(table, codes.codeCount, target, order);
    outcome.fault = codes.fault;
    outcome.codeCount = codes.codeCount;
    outcome.walked = true;
    return outcome;
}

} // namespace vornfilm::detail
