// Fuzz target: the pieces that unpack cuts a film into and pack lays end to
// end again (tools/host/film_layout.hpp), on any bytes.
//
// Input: a whole film file, as for the film target. The chunks, their
// padding and the tail must be the file again, byte for byte; no chunk runs
// past the file; the frames of the first "ZOLF" chain inside its body up to
// the zero word; the sound table's entries lie inside the table; and
// soundtrack events that read as clean records are written back to the same
// bytes.
#include <cstdint>
#include <vector>

#include <vornfilm/film_format.hpp>

#include "host/film_layout.hpp"
#include "support/exact_copy.hpp"
#include "support/fuzz_check.hpp"

using namespace vornfilm;

namespace {

constexpr size_t kLargestInput = size_t(1) << 22;

void CheckRun(const cli::ChunkRun &run, std::span<const uint8_t> area) {
    std::vector<uint8_t> again;
    for (const cli::LaidChunk &chunk : run.chunks) {
        FUZZ_CHECK(chunk.offset == again.size(), "chunk at %llu, the pieces before it end at %zu",
                   static_cast<unsigned long long>(chunk.offset), again.size());
        FUZZ_CHECK(chunk.data.data() >= area.data() &&
                       chunk.data.data() + chunk.data.size() <= area.data() + area.size(),
                   "chunk data outside the area");
        FUZZ_CHECK(chunk.padBytes < 4 && chunk.pad.size() == chunk.padBytes, "padding of %u bytes",
                   chunk.padBytes);
        for (int i = 0; i < 8; ++i)
            again.push_back(area[size_t(chunk.offset) + size_t(i)]);
        again.insert(again.end(), chunk.data.begin(), chunk.data.end());
        again.insert(again.end(), chunk.pad.begin(), chunk.pad.end());
    }
    again.insert(again.end(), run.tail.begin(), run.tail.end());
    FUZZ_CHECK(again.size() == area.size() && std::equal(again.begin(), again.end(), area.begin()),
               "the pieces of %zu bytes are not the area's %zu", again.size(), area.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > kLargestInput) return 0;
    const fuzz::ExactCopy file({data, size});
    const cli::ChunkRun run = cli::LayOutChunks(file.span());
    CheckRun(run, file.span());

    if (const auto body = cli::FirstChunk(run, format::kTagZolf)) {
        const std::span<const uint8_t> bytes = run.chunks[*body].data;
        const cli::BodyLayout layout = cli::LayOutBody(bytes);
        uint64_t at = layout.firstFrameOffset;
        for (const cli::BodyLayout::Frame &frame : layout.frames) {
            FUZZ_CHECK(frame.offset == at && frame.length > 0 &&
                           uint64_t(frame.offset) + frame.length <= bytes.size(),
                       "frame at %u of %u bytes in a body of %zu", frame.offset, frame.length, bytes.size());
            at += frame.length;
        }
        if (!layout.frames.empty() || layout.endOffset != 0)
            FUZZ_CHECK(layout.endOffset == at + 4 && layout.endOffset <= bytes.size() &&
                           format::LoadLE32(bytes.data() + at) == 0,
                       "frames end at %llu, the zero word at %u", static_cast<unsigned long long>(at),
                       layout.endOffset);
    }
    if (const auto soun = cli::FirstChunk(run, format::kTagSoun)) {
        const cli::SoundTableLayout table = cli::LayOutSoundTable(run.chunks[*soun].data);
        CheckRun(table.inner, run.chunks[*soun].data);
        if (table.present) {
            const size_t tableBytes = table.inner.chunks[table.chunk].data.size();
            FUZZ_CHECK(4 + 16 * table.entries.size() <= tableBytes || table.entries.empty(),
                       "%zu entries in a table of %zu bytes", table.entries.size(), tableBytes);
            for (const cli::SoundTableLayout::Entry &e : table.entries)
                FUZZ_CHECK(!e.inside || uint64_t(e.dataOffset) + e.sourceBytes <= tableBytes,
                           "an entry inside the table reads past it");
        }
    }
    if (const auto dir1 = cli::FirstChunk(run, format::kTagDir1)) {
        const std::span<const uint8_t> events = run.chunks[*dir1].data;
        const cli::EventLayout layout = cli::LayOutEvents(events);
        if (layout.clean) {
            const std::vector<uint8_t> again = cli::EventData(layout.records);
            FUZZ_CHECK(again.size() == events.size() &&
                           std::equal(again.begin(), again.end(), events.begin()),
                       "clean event records of %zu bytes written back as %zu", events.size(), again.size());
        }
    }
    return 0;
}
