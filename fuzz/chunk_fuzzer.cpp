// Fuzz target: the chunk operations on a raw chunk area.
//
// Input: a flag byte (bits 0-1: how far the area starts past an aligned
// address; bit 2: also walk on from a found chunk), a 32-bit tag to look
// for, an allocation-failure byte (support/alloc_fail.hpp), the chunk to walk
// on from, then the area. Chunk_Enum's walk, Chunk_Find for every tag the
// walk delivered and for the chosen tag, and Chunk_Copy are all compared
// with the plain walk of support/chunk_model.hpp: chunks in area order up
// to the first damaged one, none of them running past the area.
#include <cstdint>
#include <cstring>
#include <set>

#include <vornfilm/vornfilm.h>

#include "support/alloc_fail.hpp"
#include "support/chunk_model.hpp"
#include "support/exact_copy.hpp"
#include "support/fuzz_check.hpp"
#include "support/input.hpp"

using namespace vornfilm::fuzz;

namespace {

void CheckFind(const ExactCopy &area, const ModelWalk &walk, uint32_t tag) {
    static const uint8_t sentinelByte = 0;
    const uint8_t *const sentinel = &sentinelByte; // out-parameters must stay untouched on 0
    const uint8_t *found = sentinel;
    uint32_t foundSize = 0xDEADBEEF;
    const int result = Chunk_Find(area.data(), area.size32(), tag, &found, &foundSize);
    const auto expected = FindChunk(walk, tag);
    if (!expected) {
        FUZZ_CHECK(result == 0, "Chunk_Find found tag 0x%08x that the walk does not deliver", tag);
        FUZZ_CHECK(found == sentinel && foundSize == 0xDEADBEEF, "Chunk_Find wrote its out-parameters on 0");
        FUZZ_CHECK(Chunk_Copy(area.data(), area.size32(), tag) == nullptr, "Chunk_Copy of a missing tag");
        return;
    }
    FUZZ_CHECK(result == 1, "Chunk_Find missed tag 0x%08x at offset %u", tag, expected->headerOffset);
    FUZZ_CHECK(found == area.data() + expected->headerOffset + 8 && foundSize == expected->dataSize,
               "Chunk_Find gave offset %td size %u, the walk says %u size %u", found - area.data(), foundSize,
               expected->headerOffset + 8, expected->dataSize);

    HGLOBAL copy = Chunk_Copy(area.data(), area.size32(), tag);
    if (copy == nullptr) {
        FUZZ_CHECK(AllocationsRefused() != 0, "Chunk_Copy gave no block for a chunk of %u bytes", foundSize);
        return;
    }
    FUZZ_CHECK(GlobalSize(copy) == foundSize, "Chunk_Copy block of %zu bytes for %u",
               static_cast<size_t>(GlobalSize(copy)), foundSize);
    const void *bytes = GlobalLock(copy);
    FUZZ_CHECK(bytes != nullptr, "the copy does not lock");
    FUZZ_CHECK(foundSize == 0 || std::memcmp(bytes, found, foundSize) == 0,
               "the copy differs from the chunk data");
    GlobalUnlock(copy);
    FUZZ_CHECK(GlobalFree(copy) == nullptr, "the copy does not free");
}

// Walks from `cursor` on and checks each delivery against the model, from
// model chunk `next` on.
void CheckEnum(const ExactCopy &area, const ModelWalk &walk, const uint8_t *cursor, size_t next) {
    for (;; ++next) {
        uint32_t tag = 0xDEADBEEF, chunkSize = 0xDEADBEEF;
        const uint8_t *before = cursor;
        const int result = Chunk_Enum(area.data(), area.size32(), &tag, &cursor, &chunkSize);
        if (next == walk.chunks.size()) {
            FUZZ_CHECK(result == 0, "Chunk_Enum delivered a chunk past the last whole one, at %td",
                       cursor - area.data());
            FUZZ_CHECK(cursor == before && tag == 0xDEADBEEF && chunkSize == 0xDEADBEEF,
                       "Chunk_Enum wrote its out-parameters on 0");
            // The end is sticky.
            FUZZ_CHECK(Chunk_Enum(area.data(), area.size32(), &tag, &cursor, &chunkSize) == 0,
                       "Chunk_Enum went on after its end");
            return;
        }
        const ModelChunk &want = walk.chunks[next];
        FUZZ_CHECK(result == 1, "Chunk_Enum ended before chunk %zu at offset %u", next, want.headerOffset);
        FUZZ_CHECK(cursor == area.data() + want.headerOffset + 8 && chunkSize == want.dataSize &&
                       tag == want.tag,
                   "Chunk_Enum delivered offset %td size %u tag 0x%08x, the walk says %u size %u tag 0x%08x",
                   cursor - area.data(), chunkSize, tag, want.headerOffset + 8, want.dataSize, want.tag);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    InputReader reader({data, size});
    const uint8_t flags = reader.U8();
    const uint32_t chosenTag = reader.U32();
    const uint8_t allocationFailure = reader.U8();
    const uint8_t resumeChoice = reader.U8();
    const ExactCopy area(reader.Rest(), flags & 3u);
    const ModelWalk walk = WalkChunks(area.span());

    FailAllocationFromByte(allocationFailure);
    CheckEnum(area, walk, area.data(), 0);
    std::set<uint32_t> tags{chosenTag,   Tag("ZOLF"), Tag("PALE"), Tag("RATE"), Tag("SOUN"),
                            Tag("DIR1"), Tag("WAV1"), Tag("WAV2"), Tag("WAV3"), Tag("wav1")};
    for (const ModelChunk &chunk : walk.chunks)
        tags.insert(chunk.tag);
    for (const uint32_t tag : tags)
        CheckFind(area, walk, tag);
    if ((flags & 4u) && !walk.chunks.empty()) {
        // A data address that Chunk_Find delivered walks on from there.
        const size_t from = resumeChoice % walk.chunks.size();
        CheckEnum(area, walk, area.data() + walk.chunks[from].headerOffset + 8, from + 1);
    }
    StopFailingAllocations();
    return 0;
}
