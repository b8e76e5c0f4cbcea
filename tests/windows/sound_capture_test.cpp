// Real sound under wine: the DLL plays on winmm's wave-output device, wine's
// ALSA driver hands the samples to a "file" device (with_alsa_capture.sh),
// and each test reads back what was played, at which rate, in which format.
#include <windows.h>

#include <vornfilm/vornfilm.h>
#include <vornfilm/writer.hpp>

#include <gtest/gtest.h>

#include "capture.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

class SoundCapture : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(capture::Available()) << "run through tests/windows/with_alsa_capture.sh";
        capture::Clear();
    }
    void TearDown() override {
        VornSound_StopPlaying();
        capture::WaitUntilSilent(VornSound_CheckPlaying);
    }
};

// A sound record that releases itself.
struct Sound {
    VornSound record{};
    Sound() { VornSound_Init(&record); }
    ~Sound() { VornSound_Discard(&record); }
    // The block the device plays from, GlobalSize bytes of it.
    std::vector<uint8_t> Block() const {
        const auto *first = static_cast<const uint8_t *>(GlobalLock(record.sampleData));
        std::vector<uint8_t> bytes(first, first + GlobalSize(record.sampleData));
        GlobalUnlock(record.sampleData);
        return bytes;
    }
};

// Bytes that differ from their neighbours, so that a shift or a dropped byte
// shows; never the silence value of 8-bit samples on every byte.
std::vector<uint8_t> Pattern(size_t count, uint32_t seed) {
    std::vector<uint8_t> bytes(count);
    uint32_t h = seed * 2654435761u + 1;
    for (auto &b : bytes) {
        h ^= h << 13;
        h ^= h >> 17;
        h ^= h << 5;
        b = uint8_t(h >> 11);
    }
    return bytes;
}

bool WaitForEnd() {
    return capture::WaitUntilSilent(VornSound_CheckPlaying);
}

TEST_F(SoundCapture, PcmPlaysAsItIsInItsOwnFormat) {
    const struct {
        uint32_t rate, flags, bytes;
        capture::Format format;
    } cases[] = {
        {22050, 1, 4410, {22050, 1, 16}}, // 16-bit mono
        {11025, 0, 2205, {11025, 1, 8}},  // 8-bit mono
        {44100, 3, 8820, {44100, 2, 16}}, // 16-bit stereo
        {8000, 2, 1600, {8000, 2, 8}},    // 8-bit stereo
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.rate);
        Sound sound;
        std::vector<uint8_t> data = Pattern(c.bytes, c.rate);
        VornSound_Create(&sound.record, c.rate, data.data(), c.bytes, c.flags);
        EXPECT_EQ(VornSound_Play(&sound.record), 0);
        ASSERT_TRUE(WaitForEnd());
        EXPECT_TRUE(capture::PlayedExactly(capture::Take(c.format), data, c.format));
        EXPECT_TRUE(capture::Files().empty()) << "played in another format as well";
    }
}

TEST_F(SoundCapture, DecodedSoundsPlayTheirDecodedSamples) {
    std::vector<int16_t> wave;
    for (int i = 0; i < 1600; ++i)
        wave.push_back(int16_t(12000 * std::sin(i * 0.05) + 3000 * std::sin(i * 0.7)));
    const std::vector<uint8_t> vidc = vornfilm::EncodeVidc(wave);
    const std::vector<uint8_t> adpcm = vornfilm::EncodeAdpcm(wave);
    for (bool isVidc : {true, false}) {
        SCOPED_TRACE(isVidc ? "VIDC" : "ADPCM");
        Sound sound;
        if (isVidc)
            VornSound_CreateVIDC(&sound.record, 16000, vidc.data(), uint32_t(wave.size()));
        else
            VornSound_CreateADPCM(&sound.record, 16000, adpcm.data(), uint32_t(wave.size()));
        std::vector<uint8_t> block = sound.Block();
        ASSERT_EQ(block.size(), 2 * wave.size());
        // The decoded samples follow the wave they were encoded from.
        double error = 0, power = 0;
        for (size_t i = 0; i < wave.size(); ++i) {
            auto decoded = int16_t(uint16_t(block[2 * i] | block[2 * i + 1] << 8));
            error += std::pow(double(decoded) - wave[i], 2);
            power += std::pow(double(wave[i]), 2);
        }
        EXPECT_LT(error, power / 50) << "decoded samples far from the encoded wave";
        EXPECT_EQ(VornSound_Play(&sound.record), 0);
        ASSERT_TRUE(WaitForEnd());
        EXPECT_TRUE(capture::PlayedExactly(capture::Take({16000, 1, 16}), block, {16000, 1, 16}));
    }
}

TEST_F(SoundCapture, PitchOpensTheDeviceAtAShiftedRate) {
    const struct {
        uint32_t rate;
        int32_t pitch;
        uint32_t opened;
    } cases[] = {{22050, 12, 44100}, {11025, -12, 5512}, {22050, 7, 33037}, {8000, 0, 8000}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pitch);
        Sound sound;
        std::vector<uint8_t> data = Pattern(1000, c.opened);
        VornSound_Create(&sound.record, c.rate, data.data(), uint32_t(data.size()), 1);
        EXPECT_EQ(VornSound_PlayEx(&sound.record, 0, 127, c.pitch, 255), 0);
        ASSERT_TRUE(WaitForEnd());
        EXPECT_TRUE(capture::PlayedExactly(capture::Take({c.opened, 1, 16}), data, {c.opened, 1, 16}));
        EXPECT_TRUE(capture::Files().empty());
    }
}

// A playing time cut short of the sound hands the device only its first
// part. Longer playing times go through the device's loop flags, which wine 8
// does not play faithfully (a loop of two or more never ends; after a single
// loop it may play the loop's length of silence and mark the next buffer
// done before it has played), so they are checked on our own platform only.
TEST_F(SoundCapture, PlayingTimeCutsTheSound) {
    const struct {
        const char *name;
        uint32_t rate, flags, bytes;
        int32_t duration;
        size_t played; // the leading bytes the device gets
    } cases[] = {
        {"16-bit mono", 22050, 1, 10000, 1, 2204},  // 22050 / 20 = 1102 frames
        {"16-bit stereo", 11025, 3, 4000, 1, 2204}, // 551 frames of 4 bytes
        {"8-bit, the whole sound exactly", 8000, 0, 400, 1, 400},
        {"no time at all", 8000, 0, 400, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Sound sound;
        std::vector<uint8_t> data = Pattern(c.bytes, c.bytes + uint32_t(c.duration));
        VornSound_Create(&sound.record, c.rate, data.data(), c.bytes, c.flags);
        EXPECT_EQ(VornSound_PlayEx(&sound.record, 0, 127, 0, c.duration), 0);
        ASSERT_TRUE(WaitForEnd());
        capture::Format format{c.rate, c.flags & 2 ? 2u : 1u, c.flags & 1 ? 16u : 8u};
        EXPECT_TRUE(capture::PlayedExactly(capture::Take(format),
                                           {data.begin(), data.begin() + std::ptrdiff_t(c.played)}, format));
    }
}

TEST_F(SoundCapture, ANewSoundCutsTheOneBeforeAndStopSilencesAtOnce) {
    // 20 seconds at 8000 Hz: far longer than the test takes to cut it.
    Sound first, second;
    std::vector<uint8_t> long1 = Pattern(160000, 1), long2 = Pattern(160000 * 2, 2);
    VornSound_Create(&first.record, 8000, long1.data(), uint32_t(long1.size()), 0);
    VornSound_Create(&second.record, 8000, long2.data(), uint32_t(long2.size()), 1);
    ASSERT_EQ(VornSound_Play(&first.record), 0);
    ASSERT_EQ(VornSound_Play(&second.record), 0);
    EXPECT_EQ(VornSound_CheckPlaying(), 1);
    VornSound_StopPlaying();
    EXPECT_EQ(VornSound_CheckPlaying(), 0); // closes the device
    // Each capture is a leading part of its sound.
    const struct {
        const std::vector<uint8_t> *data;
        capture::Format format;
    } plays[] = {{&long1, {8000, 1, 8}}, {&long2, {8000, 1, 16}}};
    for (const auto &play : plays) {
        const std::vector<uint8_t> heard = capture::WithoutSilence(capture::Take(play.format), play.format);
        const std::vector<uint8_t> sound = capture::WithoutSilence(*play.data, play.format);
        EXPECT_LT(heard.size(), sound.size()) << "played to its end although cut";
        EXPECT_TRUE(std::equal(heard.begin(), heard.end(), sound.begin()))
            << "not a leading part of the sound";
    }
}

// A film whose soundtrack plays sound 0 at frame 0 and again at twice its
// rate at frame 1 (an event rate a whole octave up), in each table form.
TEST_F(SoundCapture, SoundtrackPlaysEachTableForm) {
    std::vector<int16_t> wave;
    for (int i = 0; i < 800; ++i)
        wave.push_back(int16_t(9000 * std::sin(i * 0.09)));
    const struct {
        const char *name;
        vornfilm::SoundTableForm form;
        vornfilm::SoundKind kind;
    } forms[] = {{"WAV1", vornfilm::SoundTableForm::Wav1, vornfilm::SoundKind::Vidc},
                 {"WAV2", vornfilm::SoundTableForm::Wav2, vornfilm::SoundKind::Adpcm},
                 {"WAV3", vornfilm::SoundTableForm::Wav3, vornfilm::SoundKind::Pcm}};
    for (const auto &form : forms) {
        SCOPED_TRACE(form.name);
        vornfilm::FilmDescription d;
        d.width = 8;
        d.height = 4;
        d.bitsPerPixel = 8;
        vornfilm::Soundtrack track;
        track.form = form.form;
        vornfilm::SoundSource source;
        source.kind = form.kind;
        source.sampleRate = 8000; // exactly representable on the logarithmic scale
        source.samples = wave;
        track.sounds.push_back(source);
        vornfilm::SoundEvent plain, octaveUp;
        octaveUp.rateHz = 16000;
        track.frameEvents = {{plain}, {octaveUp}};
        vornfilm::AddSoundtrack(d, track, 2);
        std::vector<vornfilm::FramePixels> frames(2, vornfilm::FramePixels(32, 1));
        std::vector<uint8_t> file = vornfilm::WriteFilm(d, frames);

        VornFilm film{};
        VornFilm_Init(&film);
        VornFilm_Create2(&film, file.data(), uint32_t(file.size()));
        ASSERT_EQ(film.soundtrack.library.soundCount, 1);
        const VornSound &sound = film.soundtrack.library.sounds[0];
        ASSERT_EQ(sound.sampleRate, 8000u);
        const auto *first = static_cast<const uint8_t *>(GlobalLock(sound.sampleData));
        std::vector<uint8_t> block(first, first + GlobalSize(sound.sampleData));
        GlobalUnlock(sound.sampleData);
        ASSERT_EQ(block.size(), 2 * wave.size());
        const capture::Format played[] = {{8000, 1, 16}, {16000, 1, 16}};
        for (int f = 0; f < 2; ++f) {
            SCOPED_TRACE(f);
            VornFilm_DisplayingFrame(&film, f);
            ASSERT_TRUE(WaitForEnd());
            EXPECT_TRUE(capture::PlayedExactly(capture::Take(played[f]), block, played[f]));
            EXPECT_TRUE(capture::Files().empty());
        }
        VornFilm_Discard(&film);
    }
}

} // namespace
