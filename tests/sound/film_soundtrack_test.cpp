// A film made by the writer with a soundtrack, shown frame by frame against a
// clock the test advances: what the device played is, sample for sample, what
// a viewer hears: each frame's last playable event starting at the frame's
// start, cutting off the sound before it, at its pan, volume, pitch and
// playing time.
#include <vornfilm/vornfilm.hpp>
#include <vornfilm/wave_capture.h>
#include <vornfilm/writer.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "sound/sound_codecs.hpp"
#include "sound/sound_tables.hpp"

namespace {

constexpr uint32_t kCaptureRate = 8000;
constexpr int kFrames = 6;
constexpr uint32_t kFramesPerSecond = 10;
constexpr size_t kFrameSamples = kCaptureRate / kFramesPerSecond; // 800 capture frames a film frame

// What a listener hears from one event: the sound's samples from its start,
// repeated or cut to its playing time, at its two levels.
struct Heard {
    size_t start;
    std::vector<int16_t> samples; // as decoded, at the capture rate
    size_t frames;                // how many it plays if nothing cuts it off
    int32_t pan, volume;
};

std::vector<int16_t> Expected(const std::vector<Heard> &starts, size_t total) {
    std::vector<int16_t> out(2 * total, 0);
    for (size_t i = 0; i < starts.size(); ++i) {
        const Heard &h = starts[i];
        const size_t end =
            std::min({total, h.start + h.frames, i + 1 < starts.size() ? starts[i + 1].start : total});
        const int64_t left = int64_t{h.volume} * (127 - h.pan) * 65535 / 32258;
        const int64_t right = int64_t{h.volume} * (127 + h.pan) * 65535 / 32258;
        for (size_t t = h.start; t < end; ++t) {
            const int16_t s = h.samples[(t - h.start) % h.samples.size()];
            out[2 * t] = static_cast<int16_t>(s * left / 65535);
            out[2 * t + 1] = static_cast<int16_t>(s * right / 65535);
        }
    }
    return out;
}

TEST(FilmSoundtrack, CapturedOutputIsWhatTheViewerHears) {
    std::vector<int16_t> ramp, scale, tone;
    for (int i = 0; i < 1000; ++i)
        ramp.push_back(static_cast<int16_t>(13 * i - 6000));
    for (int i = 0; i < 300; ++i)
        scale.push_back(vornfilm::sound::kVidcTable[static_cast<size_t>((i * 7) % 256)]);
    for (int i = 0; i < 500; ++i)
        tone.push_back(static_cast<int16_t>(9000 * std::sin(i * 0.2)));

    vornfilm::Soundtrack track;
    track.form = vornfilm::SoundTableForm::Wav3;
    track.sounds = {{vornfilm::SoundKind::Pcm, 8000, ramp, {}, 1},
                    {vornfilm::SoundKind::Vidc, 8000, scale, {}, 1},
                    {vornfilm::SoundKind::Adpcm, 4000, tone, {}, 1}};
    track.frameEvents = {
        {{0, 0, 127, 0, 255}}, // the ramp, whole, running on into frame 1
        {},                    // no event: the ramp goes on
        {{2, 0, 127, 0, 255},
         {1, -127, 127, 0, 3}},    // the tone is cut off at once by the scale, looped for 0.15 s
        {{2, 64, 100, 8000, 255}}, // the tone an octave up, cutting off the scale
        {},
        {{0, 0, 64, 0, 1}}, // a twentieth of a second of the ramp
    };
    vornfilm::FilmDescription description;
    description.width = 8;
    description.height = 4;
    description.bitsPerPixel = 8;
    description.rate = {true, vornfilm::RateForm::PerSecond, kFramesPerSecond, 1};
    vornfilm::AddSoundtrack(description, track, kFrames);
    std::vector<vornfilm::FramePixels> frames;
    for (int f = 0; f < kFrames; ++f)
        frames.emplace_back(32, static_cast<uint8_t>(40 * f));
    const std::vector<uint8_t> file = vornfilm::WriteFilm(description, frames);

    std::vector<int16_t> tonePlayed(tone.size());
    const std::vector<uint8_t> toneCodes = vornfilm::EncodeAdpcm(tone);
    ASSERT_EQ(vornfilm::sound::DecodeAdpcm(tonePlayed, toneCodes, static_cast<uint32_t>(tone.size())),
              vornfilm::sound::CodecStatus::Ok);

    const std::vector<Heard> starts = {
        {0 * kFrameSamples, ramp, ramp.size(), 0, 127},
        {2 * kFrameSamples, scale, 8000 * 3 / 20, -127, 127},
        {3 * kFrameSamples, tonePlayed, tonePlayed.size(), 64, 100},
        {5 * kFrameSamples, ramp, 8000 / 20, 0, 64},
    };
    const std::vector<int16_t> want = Expected(starts, kFrames * kFrameSamples);

    vornfilm::Film owner(file.data(), static_cast<uint32_t>(file.size()));
    VornFilm &film = *owner;
    ASSERT_EQ(film.frameCount, kFrames);
    ASSERT_EQ(film.framePeriod, 100);
    ASSERT_EQ(film.soundtrack.library.soundCount, 3);

    ASSERT_EQ(VornWaveCapture_Begin(kCaptureRate, 2), MMSYSERR_NOERROR);
    std::vector<int16_t> heard;
    for (int f = 0; f < kFrames; ++f) {
        ASSERT_NE(VornFilm_GetDIB(&film, f), nullptr);
        VornFilm_DisplayingFrame(&film, f);
        std::vector<int16_t> span(2 * kFrameSamples);
        ASSERT_EQ(VornWaveCapture_Render(span.data(), kFrameSamples), kFrameSamples);
        heard.insert(heard.end(), span.begin(), span.end());
        VornSound_CheckPlaying();
    }
    EXPECT_EQ(VornSound_CheckPlaying(), 0); // the last sound ended within the film
    VornWaveCapture_End();

    ASSERT_EQ(heard.size(), want.size());
    for (size_t t = 0; t < want.size(); t += 2)
        ASSERT_TRUE(heard[t] == want[t] && heard[t + 1] == want[t + 1])
            << "at " << t / 2 << " (frame " << t / 2 / kFrameSamples << "): heard " << heard[t] << ", "
            << heard[t + 1] << "; want " << want[t] << ", " << want[t + 1];
}

} // namespace
