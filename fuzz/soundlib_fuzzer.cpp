// Fuzz target: a sound library made from raw "SOUN" data, then played.
//
// Input: a flag byte (bits 0-1: misalignment of the area; bit 2: a refusal
// byte for the plays leads the control bytes), an
// allocation-failure byte (support/alloc_fail.hpp), the area as a section
// (support/input.hpp), then control bytes for the plays. Checks: the count,
// every sound's kind, rate, size and samples against support/sound_model.hpp
// (VIDC and IMA ADPCM decoded plainly), silence where nothing may sound, and
// an empty record after Discard.
#include <cmath>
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
#include "support/sound_model.hpp"

using namespace vornfilm::fuzz;

namespace {

// The size is compared first, because the later memcmp calls read the block for as many bytes as
// the model holds. A sound with an empty block passes once its size and null waveFormat agree.
void CheckSamples(const VornSound &sound, const ModelSound &want, int32_t index) {
    const uint64_t bytes = GlobalSize(sound.sampleData);
    FUZZ_CHECK(bytes == want.blockBytes(), "sound %d holds %llu bytes, the table says %llu", index,
               static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(want.blockBytes()));
    FUZZ_CHECK(sound.formatFlags == want.formatFlags || bytes == 0, "sound %d formatFlags %u, want %u", index,
               sound.formatFlags, want.formatFlags);
    // The model's rate is optional: where it gives none, or the block is empty, the sound's rate
    // goes unchecked.
    if (want.rate && bytes != 0)
        FUZZ_CHECK(sound.sampleRate == *want.rate, "sound %d rate %u, want %u", index, sound.sampleRate,
                   *want.rate);
    FUZZ_CHECK(sound.waveFormat == nullptr, "sound %d has a wave format of its own", index);
    if (bytes == 0) return;
    const auto *held = static_cast<const uint8_t *>(GlobalLock(sound.sampleData));
    FUZZ_CHECK(held != nullptr, "sound %d does not lock", index);
    if (want.kind == ModelKind::Pcm) {
        FUZZ_CHECK(std::memcmp(held, want.source.data(), want.source.size()) == 0,
                   "sound %d: PCM copy differs", index);
    } else {
        const std::vector<int16_t> samples = want.kind == ModelKind::Vidc
                                                 ? DecodeVidcModel(want.source)
                                                 : DecodeAdpcmModel(want.source, want.count);
        // The decoders return 16-bit samples, so the byte count is twice the number of samples.
        FUZZ_CHECK(std::memcmp(held, samples.data(), samples.size() * 2) == 0, "sound %d: %s samples differ",
                   index, want.kind == ModelKind::Vidc ? "VIDC" : "ADPCM");
    }
    GlobalUnlock(sound.sampleData);
}

// A play within the limits that callers of VornSound_PlayEx respect.
void PlaySome(VornSoundLib &library, InputReader &control) {
    const uint32_t rates[] = {8000, 22050, 44100};
    // Lives for the whole function, so its destructor stops playback and ends the capture before
    // the caller discards the library.
    CaptureSession capture(rates[control.U8() % 3], control.Bit() ? 2 : 1);
    const unsigned plays = control.U8() % 12;
    for (unsigned i = 0; i < plays; ++i) {
        VornSound &sound = library.sounds[control.Below(static_cast<uint32_t>(library.soundCount))];
        const uint8_t action = control.U8();
        if (sound.sampleData == nullptr) continue; // holds no samples: not playable
        // Only the PlayEx case changes this, so the silence check below never applies to a plain
        // Play.
        int32_t volume = 127;
        switch (action % 8) {
        case 0:
            VornSound_Play(&sound);
            break;
        case 1:
            VornSound_StopPlaying();
            FUZZ_CHECK(VornSound_CheckPlaying() == 0, "a sound is current after StopPlaying");
            FUZZ_CHECK(CaptureSession::Silent(capture.Render(256)), "sound after StopPlaying");
            // Skips the shared render and discard steps, since silence has been checked already.
            continue;
        default: {
            const int32_t pan = control.InRange(-127, 127);
            volume = control.InRange(0, 127);
            int32_t pitch = control.InRange(-36, 36);
            // Pitch counts in twelfths of an octave: 12 turns 22050 into 44100. The result has to
            // stay below the largest int32_t; a sampleRate of 268435456 at pitch 36 gives
            // 2147483648, so pitch falls back to 0.
            const double rate = std::pow(2.0, pitch / 12.0) * sound.sampleRate;
            if (rate >= 2147483647.0) pitch = 0;
            // Computed again because pitch may just have been reset.
            const double rateNow = std::trunc(std::pow(2.0, pitch / 12.0) * sound.sampleRate);
            int32_t duration = control.Bit() ? 255 : control.InRange(0, 200);
            // Rate times duration has the same limit, with 255 exempt. At a rate of 20000000,
            // duration 107 passes, while 108 gives 2160000000 and becomes 255.
            if (duration != 255 && rateNow * duration >= 2147483647.0) duration = 255;
            VornSound_PlayEx(&sound, pan, volume, pitch, duration);
        }
        }
        // This refers to the capture's own buffer, which the next Render overwrites, so it must be
        // examined before the render that follows a discard.
        const std::vector<int16_t> &heard = capture.Render(static_cast<uint32_t>(control.U16() % 8192));
        if (volume == 0) FUZZ_CHECK(CaptureSession::Silent(heard), "sound at volume 0");
        VornSound_CheckPlaying();
        // The record stays in the array after its discard, so a later turn may pick it again and
        // the library's Discard meets it once more.
        if (control.U8() % 8 == 0) {
            // Discarding the sound that plays stops it.
            VornSound_Discard(&sound);
            FUZZ_CHECK(VornSound_CheckPlaying() == 0, "a discarded sound is still current");
            FUZZ_CHECK(CaptureSession::Silent(capture.Render(64)), "a discarded sound still sounds");
        }
    }
}

} // namespace

// libFuzzer calls this once before the first input, so the null backend is selected before
// anything plays.
extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    UseNullAudio();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > (1u << 20)) return 0;
    InputReader reader({data, size});
    const uint8_t flags = reader.U8();
    const uint8_t allocationFailure = reader.U8();
    // With flags 6, the area is misaligned by 2 and bit 2 also asks for a refusal byte later.
    const ExactCopy area(reader.Section(), flags & 3u);
    const ModelLibrary model = ModelSoundLibrary(area.span());

    VornSoundLib library;
    VornSoundLib_Init(&library);
    // Armed just for Create. 0x03 refuses the third call alone, 0x83 the third and all after it,
    // and 0x80 none, as its low bits are 0.
    FailAllocationFromByte(allocationFailure);
    const int32_t result = VornSoundLib_Create(&library, area.data(), area.size32());
    // Saved now because arming again for the plays resets the count. If Create makes too few calls
    // to reach the chosen one, this stays false and the full comparison applies.
    const bool refused = AllocationsRefused() != 0;
    StopFailingAllocations();

    CheckSoundsWithinBound(library, area.size());
    FUZZ_CHECK(result == library.soundCount, "result %d, soundCount %d", result, library.soundCount);
    FUZZ_CHECK((library.sounds == nullptr) == (library.soundCount == 0), "sounds %p with soundCount %d",
               static_cast<void *>(library.sounds), library.soundCount);
    if (!refused) {
        FUZZ_CHECK(library.soundCount == model.soundCount, "soundCount %d, the table holds %d",
                   library.soundCount, model.soundCount);
        for (int32_t i = 0; i < library.soundCount; ++i)
            CheckSamples(library.sounds[i], model.sounds[i], i);
    } else {
        // After a refusal the library may hold fewer sounds than the table, even none, but never
        // more; their contents are not compared.
        FUZZ_CHECK(library.soundCount >= 0 && library.soundCount <= model.soundCount, "soundCount %d of %d",
                   library.soundCount, model.soundCount);
    }

    InputReader control(reader.Rest());
    // The plays may find the device refused, or a write to it.
    FailAllocationFromByte(flags & 4u ? control.U8() : 0);
    // PlaySome picks an index below soundCount, so it needs at least one sound.
    if (library.soundCount > 0) PlaySome(library, control);
    // Ends refusals before the closing checks, which start a capture of their own.
    StopFailingAllocations();

    VornSoundLib_Discard(&library);
    FUZZ_CHECK(library.sounds == nullptr && library.soundCount == 0, "library not empty after Discard");
    CaptureSession::CheckNothingPlays("the library was discarded");
    return 0;
}
