// The wave output's audio-device path. ALSA's "default" PCM is pointed, for
// this process only, at ALSA's own null device, so the path runs the same on
// machines with and without a sound card: buffers written, looped, reset and
// handed back done, and the device closed after draining or dropping.
#if !defined(_WIN32)
#include <vornfilm/platform.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

#if __has_include(<alsa/asoundlib.h>)
constexpr bool kAlsaBuiltIn = true; // the build finds ALSA where its header is
#else
// Read at run time and not in an #if, so both tests are compiled either way: without ALSA one
// checks the refusal and the other skips.
constexpr bool kAlsaBuiltIn = false;
#endif

class AudioDevice : public ::testing::Test {
  protected:
    // The variables have to be set before the first waveOutOpen, because ALSA looks for .asoundrc
    // under HOME when it loads its configuration.
    static void SetUpTestSuite() {
        // An array and not a pointer to a literal, since mkdtemp writes the chosen name over the
        // six X in place.
        static char pattern[] = "/tmp/vornfilm-alsa-XXXXXX";
        const char *home = mkdtemp(pattern);
        ASSERT_NE(home, nullptr);
        // Stored before the next assertion can return early, so that the teardown removes the
        // folder even when the file in it could not be made.
        home_ = home;
        const std::string config = std::string(home) + "/.asoundrc";
        FILE *file = std::fopen(config.c_str(), "w");
        ASSERT_NE(file, nullptr);
        // The exclamation mark makes this replace an existing definition of default instead of
        // merging with it.
        std::fputs("pcm.!default { type null }\n", file);
        std::fclose(file);
        setenv("HOME", home, 1);
        setenv("VORNFILM_AUDIO", "alsa", 1);
    }

    // The scratch home goes with the suite.
    static void TearDownTestSuite() {
        if (home_.empty()) return;
        std::error_code ignored;
        std::filesystem::remove_all(home_, ignored);
        home_.clear();
    }

    static inline std::string home_;

    static HWAVEOUT Open(MMRESULT &status) {
        PCMWAVEFORMAT format{};
        format.wf.wFormatTag = WAVE_FORMAT_PCM;
        format.wf.nChannels = 1;
        format.wf.nSamplesPerSec = 11025;
        format.wf.nBlockAlign = 2;
        format.wf.nAvgBytesPerSec = 22050;
        format.wBitsPerSample = 16;
        HWAVEOUT handle = nullptr;
        status = waveOutOpen(&handle, WAVE_MAPPER, reinterpret_cast<const WAVEFORMATEX *>(&format), 0, 0,
                             CALLBACK_NULL);
        return handle;
    }

    static bool Done(WAVEHDR &header) {
        return (__atomic_load_n(&header.dwFlags, __ATOMIC_ACQUIRE) & WHDR_DONE) != 0;
    }

    // Polls every millisecond for at most 20 s, so a device that never finishes fails the test
    // instead of hanging it. The result is a fresh look at the flag, not the reason the loop
    // ended.
    static bool WaitDone(WAVEHDR &header) {
        const auto start = std::chrono::steady_clock::now();
        while (!Done(header) && std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return Done(header);
    }
};

struct Buffer {
    std::vector<int16_t> samples;
    WAVEHDR header{};
    // lpData points into the vector's storage, so samples must not be resized while the header is
    // in use. At two bytes a sample, 500 frames give a length of 1000.
    explicit Buffer(size_t frames, DWORD flags = 0, DWORD loops = 0) : samples(frames, 1000) {
        header.lpData = reinterpret_cast<LPSTR>(samples.data());
        header.dwBufferLength = static_cast<DWORD>(samples.size() * 2);
        header.dwFlags = flags;
        header.dwLoops = loops;
    }
    void Queue(HWAVEOUT device) {
        ASSERT_EQ(waveOutPrepareHeader(device, &header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutWrite(device, &header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
};

TEST_F(AudioDevice, PlaysLoopsAndDrainsThroughAlsa) {
    MMRESULT status = MMSYSERR_ERROR;
    HWAVEOUT device = Open(status);
    if (!kAlsaBuiltIn) {
        EXPECT_EQ(status, MMSYSERR_NODRIVER); // "alsa" asks for the audio device or nothing
        return;
    }
    ASSERT_EQ(status, MMSYSERR_NOERROR);
    Buffer loop(500, WHDR_BEGINLOOP | WHDR_ENDLOOP, 3), tail(300);
    loop.Queue(device);
    tail.Queue(device);
    // Buffers finish in queue order, so waiting for the tail covers the loop too: 3 x 500 + 300 =
    // 1800 frames.
    EXPECT_TRUE(WaitDone(tail.header));
    EXPECT_TRUE(Done(loop.header));
    EXPECT_EQ(waveOutUnprepareHeader(device, &loop.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutUnprepareHeader(device, &tail.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
}

TEST_F(AudioDevice, ResetHandsEverythingBackAndCloseDrops) {
    MMRESULT status = MMSYSERR_ERROR;
    HWAVEOUT device = Open(status);
    if (!kAlsaBuiltIn) GTEST_SKIP() << "built without ALSA";
    ASSERT_EQ(status, MMSYSERR_NOERROR);
    // The highest count a DWORD holds, 4294967295 rounds of 1000 frames, so the buffer cannot run
    // out by itself before the reset below.
    Buffer endless(1000, WHDR_BEGINLOOP | WHDR_ENDLOOP, 0xFFFFFFFFu);
    endless.Queue(device);
    EXPECT_EQ(waveOutClose(device), WAVERR_STILLPLAYING);
    ASSERT_EQ(waveOutReset(device), MMSYSERR_NOERROR);
    // No waiting here: the reset has to mark the buffer done before it returns.
    EXPECT_TRUE(Done(endless.header));
    EXPECT_EQ(waveOutUnprepareHeader(device, &endless.header, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
}

} // namespace
#endif
