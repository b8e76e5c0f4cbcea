// Helpers for the sound tests that listen to the wave-output device through
// the capture extension.
#pragma once

#include <vornfilm/vornfilm.h>
#include <vornfilm/wave_capture.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace sound_test {

// Capture for the life of the object; the channel is stopped and idle after.
class Listening {
  public:
    Listening(DWORD rate, UINT channels) : channels_(channels) {
        EXPECT_EQ(VornWaveCapture_Begin(rate, channels), MMSYSERR_NOERROR);
    }
    ~Listening() {
        VornSound_StopPlaying();
        VornSound_CheckPlaying();
        VornWaveCapture_End();
    }
    Listening(const Listening &) = delete;
    Listening &operator=(const Listening &) = delete;

    std::vector<int16_t> Render(DWORD frames) const {
        std::vector<int16_t> out(size_t{frames} * channels_);
        EXPECT_EQ(VornWaveCapture_Render(out.data(), frames), frames);
        return out;
    }

  private:
    UINT channels_;
};

// A 16-bit mono sound holding these samples.
inline VornSound Sound16(uint32_t rate, const std::vector<int16_t> &samples) {
    VornSound sound;
    VornSound_Init(&sound);
    VornSound_Create(&sound, rate, samples.data(), static_cast<uint32_t>(samples.size() * 2), 1);
    return sound;
}

// A sample as the device plays it at one side's level (0 to 65535).
inline int16_t AtLevel(int16_t sample, uint32_t level) {
    return static_cast<int16_t>(int64_t{sample} * level / 65535);
}

// What VornSound_Play sounds like on one side: pan 0 at full volume gives
// each side 32767.
inline std::vector<int16_t> AsPlayed(const std::vector<int16_t> &samples) {
    std::vector<int16_t> out;
    for (int16_t s : samples)
        out.push_back(AtLevel(s, 32767));
    return out;
}

inline DWORD DeviceVolume() {
    DWORD word = 0;
    EXPECT_EQ(waveOutGetVolume(nullptr, &word), MMSYSERR_NOERROR);
    return word;
}

inline unsigned LockCount(const VornSound &sound) {
    return GlobalFlags(sound.sampleData) & GMEM_LOCKCOUNT;
}

} // namespace sound_test
