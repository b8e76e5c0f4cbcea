// Fuzz target: a soundtrack made from raw sound and event data, then walked.
//
// Input: a flag byte (bits 0-1: misalignment of the event data; bit 2: a
// refusal byte for the walk leads the control bytes), an
// allocation-failure byte (support/alloc_fail.hpp), the sound area and the
// event data as sections (support/input.hpp), then control bytes: the
// frames to show and how long the device plays after each. On event data
// made of whole frame records the cursor is checked after every frame: on
// the frame's record for a frame that has one, where it was for a frame
// past the last record, on frame 0 for a negative frame. On any event data
// it stays inside the copy.
#include <cstdint>
#include <cstring>
#include <vector>

#include <vornfilm/vornfilm.h>

#include "support/alloc_fail.hpp"
#include "support/audio.hpp"
#include "support/bounds.hpp"
#include "support/exact_copy.hpp"
#include "support/fuzz_check.hpp"
#include "support/input.hpp"

using namespace vornfilm::fuzz;

namespace {

// Offsets of the frame records when the event data is whole records, each
// closed by a copy of its length, back to back to the end; else empty.
std::vector<int32_t> WholeRecords(std::span<const uint8_t> events, bool &whole) {
    std::vector<int32_t> offsets;
    uint64_t offset = 0;
    whole = false;
    while (offset < events.size()) {
        if (events.size() - offset < 8) return {};
        const auto length = static_cast<int32_t>(LoadLE32(events.data() + offset));
        if (length < 8 || static_cast<uint64_t>(length) > events.size() - offset) return {};
        if (LoadLE32(events.data() + offset + static_cast<uint64_t>(length) - 4) !=
            static_cast<uint32_t>(length))
            return {};
        offsets.push_back(static_cast<int32_t>(offset));
        offset += static_cast<uint64_t>(length);
    }
    whole = true;
    return offsets;
}

// frame + step, wrapping as the host's 32-bit frame counter would.
int32_t Step(int32_t frame, int32_t step) {
    return static_cast<int32_t>(static_cast<uint32_t>(frame) + static_cast<uint32_t>(step));
}

int32_t NextFrame(InputReader &control, int32_t frame, int32_t records) {
    const uint8_t move = control.U8();
    switch (move % 10) {
    case 0:
        return static_cast<int32_t>(control.U32());
    case 1:
        return Step(frame, -1);
    case 2:
        return Step(frame, -2);
    case 3:
        return records + static_cast<int32_t>(control.U8() % 4);
    case 4:
        return static_cast<int32_t>(control.U8() % 8) - 3;
    case 5:
        return control.InRange(0, records + 1);
    case 6:
        return frame;
    default:
        return Step(frame, 1);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    UseNullAudio();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 20)) return 0;
    InputReader reader({data, size});
    const uint8_t flags = reader.U8();
    const uint8_t allocationFailure = reader.U8();
    const ExactCopy sounds(reader.Section());
    const ExactCopy events(reader.Section(), flags & 3u);
    InputReader control(reader.Rest());
    bool whole = false;
    const std::vector<int32_t> records = WholeRecords(events.span(), whole);

    VornSoundtrack track;
    VornSoundtrack_Init(&track);
    FailAllocationFromByte(allocationFailure);
    VornSoundtrack_Create(&track, sounds.data(), sounds.size32(), events.data(), events.size32());
    const bool refused = AllocationsRefused() != 0;
    StopFailingAllocations();
    CheckSoundsWithinBound(track.library, sounds.size());
    FUZZ_CHECK(track.cursorFrame == 0 && track.cursorOffset == 0, "a new soundtrack's cursor at (%d, %d)",
               track.cursorFrame, track.cursorOffset);
    if (track.events != nullptr) {
        FUZZ_CHECK(track.eventSize == events.size(), "eventSize %u for %zu bytes", track.eventSize,
                   events.size());
        FUZZ_CHECK(events.size() == 0 || std::memcmp(track.events, events.data(), events.size()) == 0,
                   "the event copy differs");
    } else if (!refused) {
        FUZZ_CHECK(events.size() == 0, "no event copy of %zu bytes", events.size());
    }

    // The walk may find the device refused, or a write to it.
    FailAllocationFromByte(flags & 4u ? control.U8() : 0);
    {
        const uint32_t rates[] = {11025, 22050, 44100};
        CaptureSession capture(rates[control.U8() % 3], control.Bit() ? 2 : 1);
        const unsigned steps = control.U8() % 64 + 1;
        const auto recordCount = static_cast<int32_t>(records.size());
        int32_t frame = 0;
        for (unsigned i = 0; i < steps; ++i) {
            frame = NextFrame(control, frame, recordCount);
            const int32_t fromFrame = track.cursorFrame, fromOffset = track.cursorOffset;
            VornSoundtrack_PlayFrame(&track, frame);
            if (track.events != nullptr) {
                FUZZ_CHECK(
                    track.cursorOffset >= 0 && static_cast<uint32_t>(track.cursorOffset) <= track.eventSize,
                    "cursor offset %d outside the %u bytes of events", track.cursorOffset, track.eventSize);
            }
            if (track.events != nullptr && whole) {
                if (frame < 0) {
                    FUZZ_CHECK(track.cursorFrame == 0 && track.cursorOffset == 0,
                               "frame %d from (%d, %d) left the cursor at (%d, %d)", frame, fromFrame,
                               fromOffset, track.cursorFrame, track.cursorOffset);
                } else if (frame < recordCount) {
                    FUZZ_CHECK(track.cursorFrame == frame &&
                                   track.cursorOffset == records[static_cast<size_t>(frame)],
                               "frame %d from (%d, %d) left the cursor at (%d, %d), its record is at %d",
                               frame, fromFrame, fromOffset, track.cursorFrame, track.cursorOffset,
                               records[static_cast<size_t>(frame)]);
                } else {
                    FUZZ_CHECK(track.cursorFrame == fromFrame && track.cursorOffset == fromOffset,
                               "frame %d past the %d records moved the cursor from (%d, %d) to (%d, %d)",
                               frame, recordCount, fromFrame, fromOffset, track.cursorFrame,
                               track.cursorOffset);
                }
            }
            capture.Render(static_cast<uint32_t>(control.U8()) * 32);
            VornSound_CheckPlaying();
        }
    }

    StopFailingAllocations();
    VornSoundtrack_Discard(&track);
    FUZZ_CHECK(track.events == nullptr && track.library.sounds == nullptr && track.library.soundCount == 0,
               "soundtrack not empty after Discard");
    CaptureSession::CheckNothingPlays("the soundtrack was discarded");
    return 0;
}
