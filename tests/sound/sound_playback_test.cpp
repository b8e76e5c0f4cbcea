// The playback channel (Idle, Playing, Stopped) observed through the
// wave-output device: what it plays, for how long, at which rate and level,
// and when the host learns that a sound has ended.
#include <vornfilm/vornfilm.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "support/capture_support.hpp"
#include "sound/volume_word.hpp"

namespace {

using sound_test::AsPlayed;
using sound_test::AtLevel;
using sound_test::DeviceVolume;
using sound_test::Listening;
using sound_test::LockCount;
using sound_test::Sound16;

std::vector<int16_t> Ramp(int n, int16_t step = 100) {
    std::vector<int16_t> r;
    for (int i = 0; i < n; ++i)
        r.push_back(static_cast<int16_t>(step * (i + 1)));
    return r;
}

// First in this program: the channel has not been used yet.
TEST(PlaybackChannel, CheckBeforeAnyPlayIsIdle) {
    EXPECT_EQ(VornSound_CheckPlaying(), 0);
    VornSound_StopPlaying(); // nothing current: nothing happens
    EXPECT_EQ(VornSound_CheckPlaying(), 0);
}

TEST(PlaybackChannel, PlaysTheWholeSoundAndIsNoticedWhenItEnds) {
    Listening capture(8000, 1);
    const std::vector<int16_t> samples = Ramp(6);
    VornSound sound = Sound16(8000, samples);
    EXPECT_EQ(VornSound_Play(&sound), 0);
    EXPECT_EQ(LockCount(sound), 1u); // held by the device while current
    EXPECT_EQ(capture.Render(5), AsPlayed({samples.begin(), samples.end() - 1}));
    EXPECT_EQ(VornSound_CheckPlaying(), 1);
    EXPECT_EQ(capture.Render(2), AsPlayed({samples.back(), 0}));
    EXPECT_EQ(VornSound_CheckPlaying(), 0);
    EXPECT_EQ(LockCount(sound), 0u);
    EXPECT_EQ(VornSound_CheckPlaying(), 0);
    VornSound_Discard(&sound);
}

TEST(PlaybackChannel, StopCutsOffAtOnceAndLaterChecksAreIdle) {
    Listening capture(8000, 1);
    VornSound sound = Sound16(8000, Ramp(10));
    ASSERT_EQ(VornSound_Play(&sound), 0);
    capture.Render(3);
    VornSound_StopPlaying();
    EXPECT_EQ(LockCount(sound), 0u);
    EXPECT_EQ(capture.Render(3), (std::vector<int16_t>{0, 0, 0}));
    EXPECT_EQ(VornSound_CheckPlaying(), 0); // Stopped: closes the device
    VornSound_StopPlaying();                // nothing current
    EXPECT_EQ(VornSound_CheckPlaying(), 0);
    VornSound_Discard(&sound);
}

TEST(PlaybackChannel, PlayingAgainRestartsAndAnotherSoundCutsOff) {
    Listening capture(8000, 1);
    const std::vector<int16_t> a = Ramp(8), b = Ramp(4, -7);
    VornSound first = Sound16(8000, a), second = Sound16(8000, b);
    ASSERT_EQ(VornSound_Play(&first), 0);
    capture.Render(5);
    ASSERT_EQ(VornSound_Play(&first), 0); // from the beginning
    EXPECT_EQ(LockCount(first), 1u);
    EXPECT_EQ(capture.Render(3), AsPlayed({a[0], a[1], a[2]}));
    ASSERT_EQ(VornSound_Play(&second), 0);
    EXPECT_EQ(LockCount(first), 0u);
    EXPECT_EQ(capture.Render(5), AsPlayed({b[0], b[1], b[2], b[3], 0}));
    EXPECT_EQ(VornSound_CheckPlaying(), 0);
    VornSound_Discard(&first);
    VornSound_Discard(&second);
}

TEST(PlaybackChannel, DiscardingTheCurrentSoundStopsIt) {
    Listening capture(8000, 1);
    VornSound sound = Sound16(8000, Ramp(10));
    ASSERT_EQ(VornSound_Play(&sound), 0);
    capture.Render(2);
    VornSound_Discard(&sound); // the device must not read the freed block
    EXPECT_EQ(VornSound_CheckPlaying(), 0);
    EXPECT_EQ(capture.Render(4), (std::vector<int16_t>{0, 0, 0, 0}));
}

// Playing times: the sound cut short, or repeated with the loop flags and
// finished with its first part.
TEST(PlaybackChannel, PlayingTimesCutAndRepeat) {
    struct Case {
        const char *name;
        uint32_t rate;
        int32_t duration;
        int wantedFrames; // (rate x duration) / 20
    };
    const Case cases[] = {
        {"shorter than the sound", 100, 1, 5},
        {"exactly the sound", 140, 1, 7},
        {"one round and a part", 200, 1, 10},
        {"two rounds and a part", 200, 2, 20},
        {"an exact multiple leaves no part", 280, 1, 14},
        {"playing time 0", 200, 0, 0},
        {"the division truncates", 150, 1, 7},
    };
    const std::vector<int16_t> samples = Ramp(7);
    for (const Case &c : cases) {
        Listening capture(c.rate, 2);
        VornSound sound = Sound16(c.rate, samples);
        // Left only at full volume: the left side is the sound itself.
        ASSERT_EQ(VornSound_PlayEx(&sound, -127, 127, 0, c.duration), 0) << c.name;
        std::vector<int16_t> want, left;
        for (int i = 0; i < c.wantedFrames; ++i)
            want.push_back(samples[static_cast<size_t>(i) % samples.size()]);
        want.push_back(0);
        const std::vector<int16_t> heard = capture.Render(static_cast<DWORD>(want.size()));
        for (size_t i = 0; i < heard.size(); i += 2)
            left.push_back(heard[i]);
        EXPECT_EQ(left, want) << c.name;
        EXPECT_EQ(VornSound_CheckPlaying(), 0) << c.name;
        VornSound_Discard(&sound);
    }
}

TEST(PlaybackChannel, PlayingTimeEndsOnItsLastFrame) {
    Listening capture(200, 1);
    VornSound sound = Sound16(200, Ramp(7));
    ASSERT_EQ(VornSound_PlayEx(&sound, 0, 127, 0, 2), 0); // 20 frames: two rounds and 6 more
    capture.Render(19);
    EXPECT_EQ(VornSound_CheckPlaying(), 1);
    capture.Render(1);
    EXPECT_EQ(VornSound_CheckPlaying(), 0);
    VornSound_Discard(&sound);
}

TEST(PlaybackChannel, PlayingTimeOfAnEightBitSoundCountsBytes) {
    // 11025 Hz x 30 / 20 = 16537.5: 16537 bytes.
    Listening capture(11025, 1);
    std::vector<uint8_t> bytes(20000, 0x90);
    VornSound sound;
    VornSound_Init(&sound);
    VornSound_Create(&sound, 11025, bytes.data(), static_cast<uint32_t>(bytes.size()), 0);
    ASSERT_EQ(VornSound_PlayEx(&sound, 0, 127, 0, 30), 0);
    capture.Render(16536);
    EXPECT_EQ(VornSound_CheckPlaying(), 1);
    capture.Render(1);
    EXPECT_EQ(VornSound_CheckPlaying(), 0);
    VornSound_Discard(&sound);
}

// The device opens at sampleRate x 2^(pitch/12), truncated: captured at
// exactly that rate the sound passes unchanged, where any other rate would
// interpolate.
TEST(PlaybackChannel, PitchOpensTheDeviceAtTheShiftedRate) {
    struct Case {
        const char *name;
        uint32_t soundRate;
        int32_t pitch;
        DWORD deviceRate;
    };
    const Case cases[] = {
        {"an octave up", 22050, 12, 44100},
        {"an octave down truncates", 11025, -12, 5512},
        {"a fifth up", 22050, 7, 33037},
        {"no shift", 8000, 0, 8000},
        {"so low the rate is 0: the sound's own", 8000, -400, 8000},
    };
    const std::vector<int16_t> samples = {300, -1200, 2500, 40, -9000, 17};
    for (const Case &c : cases) {
        Listening capture(c.deviceRate, 1);
        VornSound sound = Sound16(c.soundRate, samples);
        ASSERT_EQ(VornSound_PlayEx(&sound, 0, 127, c.pitch, 255), 0) << c.name;
        EXPECT_EQ(capture.Render(static_cast<DWORD>(samples.size())), AsPlayed(samples)) << c.name;
        EXPECT_EQ(VornSound_CheckPlaying(), 0) << c.name;
        VornSound_Discard(&sound);
    }
}

TEST(PlaybackChannel, RateTruncatedToZeroHandsOverNothingForAPlayingTime) {
    Listening capture(8000, 1);
    VornSound sound = Sound16(8000, Ramp(4));
    ASSERT_EQ(VornSound_PlayEx(&sound, 0, 127, -400, 20), 0);
    EXPECT_EQ(capture.Render(2), (std::vector<int16_t>{0, 0}));
    EXPECT_EQ(VornSound_CheckPlaying(), 0);
    VornSound_Discard(&sound);
}

TEST(PlaybackChannel, VolumeAndPanSetTheDeviceWord) {
    struct Case {
        int32_t pan, volume;
        DWORD word;
    };
    const Case cases[] = {
        {0, 127, 0x7FFF7FFFu},
        {-127, 127, 0x0000FFFFu},
        {127, 127, 0xFFFF0000u},
        {0, 64, 0x40804080u},
        {0, 0, 0u},
        {-64, 100, 0x31FF9793u},
    };
    Listening capture(8000, 2);
    VornSound sound = Sound16(8000, {1000, -1000});
    for (const Case &c : cases) {
        ASSERT_EQ(VornSound_PlayEx(&sound, c.pan, c.volume, 0, 255), 0);
        EXPECT_EQ(DeviceVolume(), c.word) << c.pan << " " << c.volume;
        const uint32_t left = c.word & 0xFFFFu, right = c.word >> 16;
        EXPECT_EQ(capture.Render(2), (std::vector<int16_t>{AtLevel(1000, left), AtLevel(1000, right),
                                                           AtLevel(-1000, left), AtLevel(-1000, right)}))
            << c.pan << " " << c.volume;
    }
    VornSound_Discard(&sound);
}

// Our device always has separate sides; a device with one volume control
// gets one level from the volume alone.
TEST(VolumeWords, SingleControlAndSeparateSides) {
    struct Case {
        bool sides;
        int32_t volume, pan;
        uint32_t word;
    };
    const Case cases[] = {
        {false, 127, 0, 65535},
        {false, 127, -127, 65535},
        {false, 64, 0, 33025},
        {false, 0, 0, 0},
        {true, 127, 0, 0x7FFF7FFFu},
        {true, 64, 0, 0x40804080u},
        {true, 127, -127, 0x0000FFFFu},
        {true, 127, 127, 0xFFFF0000u},
        {true, 0, 55, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(vornfilm::sound::VolumeWord(c.sides, c.volume, c.pan), c.word)
            << c.sides << " " << c.volume << " " << c.pan;
}

TEST(PlaybackChannel, OwnWaveFormatPlaysOnceAndKeepsTheLastRate) {
    Listening capture(16000, 1);
    const std::vector<int16_t> samples = Ramp(5);
    VornSound sound = Sound16(8000, samples);
    // A 32-bit length, then the format: 16-bit mono, rate to be overwritten.
    WAVEFORMATEX format{WAVE_FORMAT_PCM, 1, 1234, 2468, 2, 16, 0};
    auto *block = static_cast<uint8_t *>(std::malloc(4 + sizeof(format)));
    const uint32_t length = sizeof(format);
    std::memcpy(block, &length, 4);
    std::memcpy(block + 4, &format, sizeof(format));
    sound.waveFormat = block;
    ASSERT_EQ(VornSound_PlayEx(&sound, 0, 127, 12, 60), 0); // the playing time does not count
    EXPECT_EQ(capture.Render(6), AsPlayed({100, 200, 300, 400, 500, 0}));
    EXPECT_EQ(VornSound_CheckPlaying(), 0);
    WAVEFORMATEX after;
    std::memcpy(&after, block + 4, sizeof(after));
    EXPECT_EQ(after.nSamplesPerSec, 16000u);
    EXPECT_EQ(after.nAvgBytesPerSec, 2468u); // left as it was
    VornSound_Discard(&sound);
    EXPECT_EQ(sound.waveFormat, nullptr);
}

TEST(PlaybackChannel, EmptySoundWithAPlayingTimeHandsOverNothing) {
    Listening capture(8000, 1);
    VornSound sound;
    VornSound_Init(&sound);
    VornSound_Create(&sound, 8000, nullptr, 0, 1);
    EXPECT_EQ(VornSound_PlayEx(&sound, 0, 127, 0, 40), 0);
    capture.Render(0);
    EXPECT_EQ(VornSound_CheckPlaying(), 0);
    VornSound_Discard(&sound);
}

TEST(PlaybackChannel, FailedPlayReportsAndStaysCurrentUntilStopped) {
    Listening capture(8000, 1);
    VornSound sound = Sound16(0, Ramp(3)); // no device opens at 0 Hz
    EXPECT_NE(VornSound_Play(&sound), 0);
    capture.Render(10);
    EXPECT_EQ(VornSound_CheckPlaying(), 1);
    EXPECT_EQ(LockCount(sound), 1u);
    VornSound_StopPlaying();
    EXPECT_EQ(LockCount(sound), 0u);
    EXPECT_EQ(VornSound_CheckPlaying(), 0);
    VornSound_Discard(&sound);
}

// Without a capture the device plays on its own: the host's polls see the
// sound current until its time has passed.
TEST(PlaybackChannel, OutsideACaptureTheSoundEndsInRealTime) {
    using namespace std::chrono;
    VornSound sound = Sound16(8000, std::vector<int16_t>(2000, 500)); // a quarter of a second
    const auto start = steady_clock::now();
    ASSERT_EQ(VornSound_Play(&sound), 0);
    EXPECT_EQ(VornSound_CheckPlaying(), 1);
    while (VornSound_CheckPlaying() == 1 && steady_clock::now() - start < seconds(20))
        std::this_thread::sleep_for(milliseconds(5));
    EXPECT_GE(steady_clock::now() - start, milliseconds(250));
    EXPECT_EQ(VornSound_CheckPlaying(), 0);
    EXPECT_EQ(LockCount(sound), 0u);
    VornSound_Discard(&sound);
}

} // namespace
