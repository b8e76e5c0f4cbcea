// Fuzz target: a whole film, played as a host plays it.
//
// The input is a film file. It is loaded with VornFilm_Create2 (or through a
// global memory block with VornFilm_Create); every frame is decoded in an
// order the input chooses, the film is shown along a walk of frames with the
// device rendered into a capture so that its sounds play and end, the film
// is plotted onto a bitmap of its own, and everything is discarded. Checks:
// refusals and the frame table against a plain model of the file, the frame
// cache, transparent plotting against a pixel-by-pixel model, that Discard
// leaves nothing held or sounding (LeakSanitizer sees the rest), and that
// the record loads the film again after Init.
//
// Control bytes come from a "FUZZ" chunk (see support/control.hpp).
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

#include <vornfilm/vornfilm.h>

#include "support/alloc_fail.hpp"
#include "support/audio.hpp"
#include "support/bounds.hpp"
#include "support/control.hpp"
#include "support/exact_copy.hpp"
#include "support/film_model.hpp"
#include "support/fuzz_check.hpp"
#include "support/input.hpp"
#include "support/plot_model.hpp"

using namespace vornfilm::fuzz;

namespace {

// 1 MiB, that is 1048576 bytes. LLVMFuzzerTestOneInput returns at once for a larger input, before
// it builds a model or loads anything.
constexpr size_t kLargestInput = 1 << 20;
// The host decodes no frame whose bitmap is larger than this, and no more
// than this many bytes of frames in all: a fuzz run must stay fast.
constexpr uint64_t kLargestDecodedBitmap = 8u << 20;
// Compared before a decode and added to after it, so the request that crosses the budget still
// runs in full. With bitmaps of 8 MiB, eight decodes bring the sum to 64 MiB plus the frame
// lengths, and a ninth is skipped.
constexpr uint64_t kDecodeBudget = 64u << 20;

// Holds the loaded film against the model in three cases. A broken film must have no frames; one
// that the model says may be refused, or that loaded while allocations failed, may have none or
// all; any other film must have them all. The checks on body and soundtrack come before the return
// for an empty film, so they cover refused films too.
void CheckLoad(const VornFilm &film, const FilmModel &model, bool allocationsRefused) {
    FUZZ_CHECK(film.frameCount >= 0, "frameCount %d after a load", film.frameCount);
    FUZZ_CHECK((film.frames == nullptr) == (film.frameCount == 0), "frames %p with frameCount %d",
               static_cast<const void *>(film.frames), film.frameCount);
    if (!model.broken.empty()) {
        FUZZ_CHECK(film.frameCount == 0, "a film with %s loaded %d frames", model.broken.c_str(),
                   film.frameCount);
    } else if (model.mayRefuse.empty() && !allocationsRefused) {
        FUZZ_CHECK(static_cast<size_t>(film.frameCount) == model.frames.size(),
                   "a film that meets every requirement loaded %d of its %zu frames", film.frameCount,
                   model.frames.size());
    }
    if (film.body != nullptr) {
        FUZZ_CHECK(model.hasBody, "a body without a ZOLF chunk");
        // The block may be larger than the ZOLF data but not smaller, so bodySize is held to the
        // block's own size and the comparison below stops at the end of the data.
        FUZZ_CHECK(film.bodySize == GlobalSize(film.body), "bodySize %u, block %zu", film.bodySize,
                   static_cast<size_t>(GlobalSize(film.body)));
        FUZZ_CHECK(film.bodySize >= model.body.size(), "body of %u bytes for ZOLF data of %zu", film.bodySize,
                   model.body.size());
        const auto *bytes = static_cast<const uint8_t *>(GlobalLock(film.body));
        FUZZ_CHECK(bytes != nullptr, "body block does not lock");
        FUZZ_CHECK(model.body.empty() || std::memcmp(bytes, model.body.data(), model.body.size()) == 0,
                   "body differs from the ZOLF data");
        GlobalUnlock(film.body);
    } else {
        // A refused film need not copy its body; a film that loads does.
        FUZZ_CHECK(film.frameCount == 0, "%d frames without a body", film.frameCount);
        FUZZ_CHECK(!model.broken.empty() || !model.mayRefuse.empty() || allocationsRefused,
                   "a film that meets every requirement has no body");
    }
    // Unlike the body, the event copy must have exactly the length of its chunk data. Empty data
    // skips memcmp, since an empty vector may have a null data pointer.
    if (film.soundtrack.events != nullptr) {
        FUZZ_CHECK(model.hasSoun && model.hasDir1, "soundtrack events without SOUN and DIR1");
        FUZZ_CHECK(film.soundtrack.eventSize == model.dir1.size(), "eventSize %u for DIR1 data of %zu",
                   film.soundtrack.eventSize, model.dir1.size());
        FUZZ_CHECK(model.dir1.empty() ||
                       std::memcmp(film.soundtrack.events, model.dir1.data(), model.dir1.size()) == 0,
                   "event copy differs from the DIR1 data");
    }
    // From here on the film has frames, so a partial load is an error even where a refusal would
    // have been allowed: the count must equal the model's.
    if (film.frameCount == 0) return;

    FUZZ_CHECK(model.broken.empty(), "loaded although %s", model.broken.c_str());
    FUZZ_CHECK(static_cast<size_t>(film.frameCount) == model.frames.size(),
               "frameCount %d, chain of %zu frames", film.frameCount, model.frames.size());
    for (int32_t i = 0; i < film.frameCount; ++i) {
        const VornFilmFrame &entry = film.frames[i];
        FUZZ_CHECK(entry.frameFlags == 0, "frame %d flags 0x%x", i, entry.frameFlags);
        FUZZ_CHECK(entry.frameOffset == model.frames[i].offset && entry.frameLength == model.frames[i].length,
                   "frame %d at (%d, %d), chain says (%d, %d)", i, entry.frameOffset, entry.frameLength,
                   model.frames[i].offset, model.frames[i].length);
    }
    FUZZ_CHECK(film.bitsPerPixel == model.bitsPerPixel, "depth %d, PALE says %d", film.bitsPerPixel,
               model.bitsPerPixel);
    FUZZ_CHECK(film.xShift == model.xShift && film.yShift == model.yShift,
               "shifts (%d, %d), PALE says (%d, %d)", film.xShift, film.yShift, model.xShift, model.yShift);
    FUZZ_CHECK(film.frameWidth == model.frameWidth && film.frameHeight == model.frameHeight,
               "frame %d x %d, header says %d x %d", film.frameWidth, film.frameHeight, model.frameWidth,
               model.frameHeight);
    // The model's period is optional. Without one, nothing is expected of the film's value here.
    if (model.framePeriod) {
        FUZZ_CHECK(film.framePeriod == *model.framePeriod, "framePeriod %d, RATE says %d", film.framePeriod,
                   *model.framePeriod);
    }
}

// The frame order: a permutation of every frame, then some picks that may
// lie outside the film.
std::vector<int32_t> FrameOrder(InputReader &control, int32_t frameCount) {
    std::vector<int32_t> order(static_cast<size_t>(frameCount));
    std::iota(order.begin(), order.end(), 0);
    // A Fisher-Yates shuffle from the back: with i at 4, the entry at index 3 changes places with
    // one at index 0 to 3. With no frame or a single one the loop does not run and takes no
    // control bytes.
    for (size_t i = order.size(); i > 1; --i)
        std::swap(order[i - 1], order[control.Below(static_cast<uint32_t>(i))]);
    const unsigned extra = control.U8() % 16;
    for (unsigned i = 0; i < extra; ++i) {
        const uint8_t pick = control.U8();
        // Remainder 0 gives the frame before the first, 1 the one past the last, 2 any 32-bit
        // value, and the other five repeat a frame of the film. A pick of 13 with four frames has
        // remainder 5, so it asks for frame 13 % 4 = 1.
        switch (pick % 8) {
        case 0:
            order.push_back(-1);
            break;
        case 1:
            order.push_back(frameCount);
            break;
        case 2:
            order.push_back(static_cast<int32_t>(control.U32()));
            break;
        default:
            // An empty film would make the modulo divide by zero. It gets frame 0, which lies
            // outside a film without frames.
            order.push_back(frameCount == 0 ? 0
                                            : static_cast<int32_t>(pick % static_cast<uint32_t>(frameCount)));
        }
    }
    return order;
}

// Requests frames in FrameOrder's order and watches decodedFrame, which must follow each decoded
// frame and stay put when a request is out of range. PlotFilm needs the bitmap that these requests
// leave in the film and returns at once without one.
void DecodeFrames(VornFilm &film, const FilmModel &model, InputReader &control) {
    const std::vector<int32_t> order = FrameOrder(control, film.frameCount);
    const bool decodable = film.frameCount > 0 && model.bitmapBytes <= kLargestDecodedBitmap;
    if (!model.drawable) {
        // A negative frame size: every request leaves the film without a bitmap.
        for (const int32_t frame : order) {
            const int32_t before = film.decodedFrame;
            FUZZ_CHECK(VornFilm_GetDIB(&film, frame) == &film.bitmap, "GetDIB returned another address");
            FUZZ_CHECK(film.decodedFrame == before && film.bitmap.pixels == nullptr,
                       "frame %d of a %d x %d film was drawn", frame, film.frameWidth, film.frameHeight);
        }
        return;
    }
    uint64_t spent = 0;
    for (const int32_t frame : order) {
        const bool inRange = frame >= 0 && frame < film.frameCount;
        // Requests outside the film go on after the budget is spent, since they must not decode
        // and so cost nothing.
        if (inRange && (!decodable || spent > kDecodeBudget)) continue;
        const int32_t before = film.decodedFrame;
        VornDIB *dib = VornFilm_GetDIB(&film, frame);
        FUZZ_CHECK(dib == &film.bitmap, "GetDIB returned %p, not the film", static_cast<void *>(dib));
        if (!inRange) {
            FUZZ_CHECK(film.decodedFrame == before, "out-of-range frame %d moved decodedFrame %d to %d",
                       frame, before, film.decodedFrame);
            continue;
        }
        // A repeated frame is charged in full too, even if the cache answers it, so the sum is an
        // upper estimate of the work done.
        spent += model.bitmapBytes + static_cast<uint64_t>(film.frames[frame].frameLength);
        // After a refused allocation the decode may have failed, so neither the frame number nor
        // the bitmap can be predicted.
        if (AllocationsRefused() == 0) {
            FUZZ_CHECK(film.decodedFrame == frame, "decodedFrame %d after frame %d", film.decodedFrame,
                       frame);
            FUZZ_CHECK(film.bitmap.header != nullptr && film.bitmap.pixels != nullptr,
                       "no bitmap after frame %d", frame);
        }
    }
}

// Walks over at most 47 frame numbers. They are passed on as they come, inside the film or not, so
// VornFilm_DisplayingFrame meets negative and huge ones as well.
void ShowFrames(VornFilm &film, InputReader &control) {
    const uint32_t rates[] = {8000, 11025, 22050, 44100, 48000};
    CaptureSession capture(rates[control.U8() % 5], control.Bit() ? 2 : 1);
    const unsigned steps = control.U8() % 48;
    int32_t frame = 0;
    for (unsigned i = 0; i < steps; ++i) {
        const uint8_t move = control.U8();
        // Five of the eight remainders step one frame forward, as in normal playing. The others
        // jump to any 32-bit value, step back by one, or go to a frame from -2 to 253.
        switch (move % 8) {
        case 0:
            frame = static_cast<int32_t>(control.U32());
            break;
        case 1:
            // The step is taken in unsigned arithmetic because frame can hold any value: going
            // back from the lowest int32_t would be undefined as a signed subtraction, while here
            // it wraps.
            frame = static_cast<int32_t>(static_cast<uint32_t>(frame) - 1u);
            break;
        case 2:
            frame = static_cast<int32_t>(control.U8()) - 2;
            break;
        default:
            frame = static_cast<int32_t>(static_cast<uint32_t>(frame) + 1u);
        }
        VornFilm_DisplayingFrame(&film, frame);
        // Rendering 0 to 4080, in multiples of 16, moves the sound on between steps, so that
        // sounds can end before VornSound_CheckPlaying looks at them.
        capture.Render(static_cast<uint32_t>(control.U8()) * 16);
        VornSound_CheckPlaying();
    }
}

void PlotFilm(VornFilm &film, InputReader &control) {
    if (film.bitmap.header == nullptr || film.bitmap.pixels == nullptr) return;
    // Three of the seven entries are 8, the one target depth at which a plot is compared with the
    // model.
    const uint32_t depths[] = {1, 4, 8, 8, 8, 16, 32};
    const uint32_t depth = depths[control.U8() % 7];
    const int32_t width = control.InRange(1, 300), height = control.InRange(1, 200);
    VornDIBPalette palette;
    VornDIBPalette_Init(&palette);
    if (depth <= 8) VornDIBPalette_Create(&palette, nullptr, static_cast<int32_t>(depth), 0);
    VornDIB target;
    VornDIB_Init(&target);
    VornDIB_Create(&target, width, height, width * (control.Bit() ? 2 : 1), height, depth, &palette);
    if (target.header != nullptr && target.pixels != nullptr) {
        VornDIB_Clear(&target, control.U8());
        const int32_t sourceWidth = film.bitmap.header->biWidth, sourceRows = film.bitmap.header->biHeight;
        // The ranges go four beyond the point where source and target just touch, so plots fall
        // inside, across an edge or wholly outside. A source 20 wide on a target 100 wide gets x
        // from -24 to 104.
        const int32_t x = control.InRange(-sourceWidth - 4, width + 4);
        const int32_t y = control.InRange(-sourceRows - 4, height + 4);
        if (control.Bit()) {
            const uint8_t key = control.U8();
            VornDIB_SetTransparent(&film.bitmap, key);
            // The model is for 8-bit pixels on both sides and a source with a real area. A refused
            // allocation rules it out too, since the plot might then not be carried out.
            const bool modelled = film.bitmap.header->biBitCount == 8 && depth == 8 && sourceWidth > 0 &&
                                  sourceRows > 0 && AllocationsRefused() == 0;
            std::vector<uint8_t> expected;
            // This has to run before VornDIB_FastPlot: the model starts from the target's present
            // pixels, which the plot then changes.
            if (modelled) expected = ExpectedTransparentPlot(film.bitmap, target, x, y, key);
            const int32_t result = VornDIB_FastPlot(&film.bitmap, &target, x, y);
            if (modelled) {
                if (!Overlaps(film.bitmap, target, x, y))
                    FUZZ_CHECK(result == 0, "no overlap, result %d", result);
                FUZZ_CHECK(std::memcmp(expected.data(), target.pixels, expected.size()) == 0,
                           "transparent plot at (%d, %d) with key %u differs from the model", x, y, key);
            }
        } else if (film.bitmap.transparentFlag == 0) {
            // Opaque plots have no expected picture. They are run directly and through a device
            // context so that a crash or a sanitizer report would show.
            VornDIB_FastPlot(&film.bitmap, &target, x, y);
            HDC dc = VornDIB_GetDC(&target);
            if (dc != nullptr) VornDIB_Plot(&film.bitmap, dc, x, y);
            VornDIB_ReleaseDC(&target);
        }
    }
    // Both discards run even if the target could not be created, so a failed or partial creation
    // is cleaned up in the same way.
    VornDIB_Discard(&target);
    VornDIBPalette_Discard(&palette);
}

// The same record, made ready again with Init, loads the film anew: its
// first frame request decodes, whatever frame the record held before.
void ReloadIntoSameRecord(VornFilm &film, const ExactCopy &file, const FilmModel &model) {
    // Read before VornFilm_Init makes the record new, because this same frame is requested again
    // after the reload.
    const int32_t heldBefore = film.decodedFrame;
    VornFilm_Init(&film);
    VornFilm_Create2(&film, file.data(), file.size32());
    // The caller has stopped failing allocations by now, so this condition needs no test for
    // refused ones, unlike the one in CheckLoad.
    if (model.broken.empty() && model.mayRefuse.empty())
        FUZZ_CHECK(static_cast<size_t>(film.frameCount) == model.frames.size(),
                   "a reload gave %d of %zu frames", film.frameCount, model.frames.size());
    if (heldBefore >= 0 && heldBefore < film.frameCount && model.bitmapBytes <= kLargestDecodedBitmap) {
        VornFilm_GetDIB(&film, heldBefore);
        FUZZ_CHECK(film.decodedFrame == heldBefore && film.bitmap.pixels != nullptr,
                   "frame %d of the reloaded film was not decoded", heldBefore);
    }
    VornFilm_Discard(&film);
    // The reload made a body block of its own, which Discard leaves to the host just as it did the
    // first.
    if (film.body != nullptr) GlobalFree(film.body);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    // Runs once, before the first input, so that no input is played before the null audio is in
    // place.
    UseNullAudio();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > kLargestInput) return 0;
    const std::span<const uint8_t> input(data, size);
    // The model must come first: its walk of the file is what ControlBytes uses to get the control
    // bytes.
    const FilmModel model = ModelFilm(input);
    const std::vector<uint8_t> controlBytes = ControlBytes(input, model.walk);
    InputReader control(controlBytes);
    // Bits 0 and 1 go to ExactCopy, 4 loads through a global block, 8 tries the palette calls and
    // 16 reloads at the end. A value of 13 thus means 1 + 4 + 8: global block and palette calls,
    // no reload.
    const uint8_t flags = control.U8();
    const uint8_t allocationFailure = control.U8();
    ExactCopy file(input, flags & 3u);

    VornFilm film;
    VornFilm_Init(&film);
    if (flags & 4u) {
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
        FUZZ_CHECK(block != nullptr, "a film block of %zu bytes", size);
        if (size != 0) std::memcpy(GlobalLock(block), data, size);
        GlobalUnlock(block);
        // Set after the block above is allocated and filled, so that a refusal is aimed at the
        // film's own loading and not at the host's preparation.
        FailAllocationFromByte(allocationFailure);
        VornFilm_Create(&film, block);
        // The source block goes as soon as the film is loaded, so any later read through it would
        // be a use after free that the sanitizer can report.
        GlobalFree(block);
    } else {
        FailAllocationFromByte(allocationFailure);
        VornFilm_Create2(&film, file.data(), file.size32());
    }
    CheckLoad(film, model, AllocationsRefused() != 0);
    CheckSoundsWithinBound(film.soundtrack.library, size);

    DecodeFrames(film, model, control);
    if (flags & 8u) {
        // The handle belongs to the caller and is deleted here; otherwise each input with this
        // flag would leave one behind.
        HPALETTE palette = VornDIBPalette_GetHPalette(&film.filmPalette);
        if (palette != nullptr) DeleteObject(palette);
        VornDIBPalette_FindClosest(&film.filmPalette, control.U32());
    }
    ShowFrames(film, control);
    PlotFilm(film, control);

    VornFilm_Discard(&film);
    // Stopped after Discard, so that discarding is also tried while allocations fail, and before
    // the reload, which expects them to succeed.
    StopFailingAllocations();
    FUZZ_CHECK(film.frames == nullptr, "frame table kept after Discard");
    FUZZ_CHECK(film.bitmap.header == nullptr && film.bitmap.pixels == nullptr, "bitmap kept after Discard");
    FUZZ_CHECK(film.soundtrack.events == nullptr && film.soundtrack.library.sounds == nullptr,
               "soundtrack kept after Discard");
    FUZZ_CHECK(film.filmPalette.entries == nullptr, "palette kept after Discard");
    // The body block outlives Discard and belongs to the host.
    if (film.body != nullptr) GlobalFree(film.body);
    CaptureSession::CheckNothingPlays("the film was discarded");
    if (flags & 16u) ReloadIntoSameRecord(film, file, model);
    return 0;
}
