#include "film/frame_decoder.hpp"

#include "film/byte_order.hpp"

#include <algorithm>
#include <limits>

namespace vornfilm::detail {

DecodeOutcome DecodeFrame(std::span<const uint8_t> frame, const RowTarget &target, std::span<uint32_t> table,
                          DecodeScratch scratch, int bitsPerPixel) {
    DecodeOutcome outcome;
    if (frame.size() < 4) {
        outcome.fault = StreamFault::NoEndCode;
        return outcome;
    }
    const int32_t frameLength = static_cast<int32_t>(LoadLE32(frame.data()));
    const size_t streamBytes =
        frameLength < 4 ? 0 : std::min<size_t>(size_t(frameLength) - 4, frame.size() - 4);
    const std::span<const uint8_t> stream = frame.subspan(4, streamBytes);

    const size_t frameBytes = target.FrameBytes();
    const bool canExpand = scratch.positions.size() >= table.size() && scratch.decoded.size() >= frameBytes &&
                           scratch.decoded.size() - frameBytes >= kExpandSlack &&
                           frameBytes < std::numeric_limits<uint32_t>::max();
    PositionTrack track;
    if (canExpand) track = {scratch.positions, static_cast<uint32_t>(frameBytes)};

    const CodeTableResult codes = BuildCodeTable(stream, table, track);
    outcome.fault = codes.fault;
    outcome.codeCount = codes.codeCount;
    const ByteOrder order = ByteOrderForDepth(bitsPerPixel);
    if (codes.decodedLength != CodeTableResult::kBeyondLimit) {
        const size_t length = static_cast<size_t>(codes.decodedLength);
        ExpandCodes(table, codes.codeCount, scratch.positions, scratch.decoded.first(length + kExpandSlack));
        PlaceDecodedRows(scratch.decoded.first(length), target, order);
    } else {
        WriteRowsByWalk(table, codes.codeCount, target, order);
        outcome.walked = true;
    }
    return outcome;
}

} // namespace vornfilm::detail
