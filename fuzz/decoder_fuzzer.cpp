// Fuzz target: the frame decoder's core (film/frame_decoder.hpp) on its own,
// into rows of any size and stride.
//
// Input: a depth byte, rowBytes, rows, the bytes between rows, a scratch
// choice, a frame-length choice, the fill byte, then the code stream. Each
// frame decodes twice by the reference decoder (tests/support), once with
// scratch memory (copying earlier output forward where the sequence fits)
// and once without (the table walk), into
// exact-size blocks filled alike: both must give the same bytes and the same
// outcome, whatever the stream, and both must equal the plain decode of
// support/lzw_model.hpp.
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "film/code_table.hpp"
#include "film/frame_decoder.hpp"
#include "film/row_writer.hpp"
#include "support/exact_copy.hpp"
#include "support/fuzz_check.hpp"
#include "support/input.hpp"
#include "support/lzw_model.hpp"
#include "tests/support/reference_decoder.hpp"

using namespace vornfilm::fuzz;
namespace detail = vornfilm::detail;

namespace {

struct Rows {
    std::unique_ptr<uint8_t[]> block;
    detail::RowTarget target;
};

Rows MakeRows(size_t stride, size_t rowBytes, size_t rows, uint8_t fill) {
    Rows out;
    const size_t bytes = stride * rows;
    out.block.reset(new uint8_t[bytes]);
    for (size_t i = 0; i < bytes; ++i)
        out.block[i] = static_cast<uint8_t>(fill + i * 7);
    out.target = {out.block.get(), stride, rowBytes, rows};
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 18)) return 0;
    InputReader in({data, size});
    static const int kDepths[] = {1, 4, 8, 16, 32};
    const int depth = kDepths[in.U8() % 5];
    const size_t rowBytes = in.U16() % 700;
    const size_t rows = in.U16() % 300;
    const size_t stride = rowBytes + in.U8() % 8;
    const uint8_t scratchChoice = in.U8();
    const uint8_t lengthChoice = in.U8();
    const uint8_t fill = in.U8();
    const std::span<const uint8_t> stream = in.Rest();

    // The compressed frame: its length word (true, or lying short or long),
    // the stream, and the word after it that a film body always provides.
    int32_t frameLength = static_cast<int32_t>(4 + stream.size());
    if (lengthChoice % 8 == 1) frameLength -= static_cast<int32_t>(lengthChoice / 8);
    if (lengthChoice % 8 == 2) frameLength += static_cast<int32_t>(lengthChoice / 8);
    std::vector<uint8_t> frameBytes(4);
    StoreLE32(frameBytes.data(), static_cast<uint32_t>(frameLength));
    frameBytes.insert(frameBytes.end(), stream.begin(), stream.end());
    frameBytes.insert(frameBytes.end(), 4, 0);
    const ExactCopy frame(frameBytes);

    const size_t entries = static_cast<size_t>(detail::CodeTableBytes(frameLength) / 4);
    std::vector<uint32_t> tableA(entries), tableB(entries);

    Rows a = MakeRows(stride, rowBytes, rows, fill), b = MakeRows(stride, rowBytes, rows, fill);
    const std::vector<uint8_t> before(a.block.get(), a.block.get() + stride * rows);
    std::vector<uint8_t> scratch(detail::ScratchBytes(a.target) + scratchChoice % 4);
    const detail::DecodeOutcome byCopy = detail::DecodeFrame(frame.span(), a.target, tableA, scratch, depth);
    const detail::DecodeOutcome byWalk = detail::DecodeFrame(frame.span(), b.target, tableB, {}, depth);

    FUZZ_CHECK(byWalk.walked, "no scratch, yet no table walk");
    FUZZ_CHECK(byCopy.fault == byWalk.fault && byCopy.codeCount == byWalk.codeCount,
               "outcomes differ: fault %d after %u codes by copying, %d after %u by the walk",
               static_cast<int>(byCopy.fault), byCopy.codeCount, static_cast<int>(byWalk.fault),
               byWalk.codeCount);
    FUZZ_CHECK(rows == 0 || std::memcmp(a.block.get(), b.block.get(), stride * rows) == 0,
               "copying forward and the table walk give different rows (%zu rows of %zu bytes, stride %zu, "
               "depth %d, "
               "fault %d)",
               rows, rowBytes, stride, depth, static_cast<int>(byWalk.fault));

    // The bounded decoders that frame requests use give the same rows and outcome.
    {
        Rows c = MakeRows(stride, rowBytes, rows, fill);
        std::vector<uint32_t> starts(detail::StartEntries(frameLength));
        const std::optional<detail::DecodeOutcome> expanded =
            scratchChoice % 2 ? detail::DecodeByExpansion(frame.span(), c.target, starts, scratch, depth)
                              : std::nullopt;
        std::vector<uint32_t> links(detail::LinkEntries(frameLength)),
            lengths(detail::LinkEntries(frameLength));
        const detail::DecodeOutcome bounded =
            expanded ? *expanded : detail::DecodeByLinks(frame.span(), c.target, links, lengths, depth);
        FUZZ_CHECK(bounded.fault == byWalk.fault && bounded.codeCount == byWalk.codeCount,
                   "bounded outcome differs: fault %d after %u codes, the walk %d after %u",
                   static_cast<int>(bounded.fault), bounded.codeCount, static_cast<int>(byWalk.fault),
                   byWalk.codeCount);
        FUZZ_CHECK(rows == 0 || std::memcmp(c.block.get(), b.block.get(), stride * rows) == 0,
                   "the bounded decoders and the table walk give different rows (%s)",
                   expanded ? "expanded" : "by links");
    }

    if (frameLength >= 4 && rows > 0 && rowBytes > 0) {
        const size_t streamBytes = std::min(static_cast<size_t>(frameLength) - 4, frame.size() - 4);
        const StreamDecode decode = DecodeStreamModel(frame.span().subspan(4, streamBytes), rows * rowBytes);
        FUZZ_CHECK(decode.clean == (byWalk.fault == detail::StreamFault::None),
                   "the plain decode %s, the decoder says %d",
                   decode.clean ? "ends cleanly" : "stops at a fault", static_cast<int>(byWalk.fault));
        const std::vector<uint8_t> expected = ExpectedRows(before, stride, rowBytes, rows, decode, depth);
        FUZZ_CHECK(std::memcmp(expected.data(), b.block.get(), stride * rows) == 0,
                   "rows differ from the plain decode (%zu rows of %zu bytes, stride %zu, depth %d, sequence "
                   "%llu bytes)",
                   rows, rowBytes, stride, depth, static_cast<unsigned long long>(decode.length));
    }
    return 0;
}
