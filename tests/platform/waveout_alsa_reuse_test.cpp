// The wave output keeps the audio device of a closed handle for the next open
// at the same rate. ALSA's "default" PCM is pointed, for this process only,
// at a file plugin over the null device; each open of the card starts the
// file afresh, so the file holds every session played only when the card was
// opened once.
#if !defined(_WIN32)
#include <vornfilm/platform.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

#if __has_include(<alsa/asoundlib.h>)
constexpr bool kAlsaBuiltIn = true;
#else
constexpr bool kAlsaBuiltIn = false;
#endif

HWAVEOUT Open(DWORD rate) {
    PCMWAVEFORMAT format{};
    format.wf.wFormatTag = WAVE_FORMAT_PCM;
    format.wf.nChannels = 1;
    format.wf.nSamplesPerSec = rate;
    format.wf.nBlockAlign = 2;
    format.wf.nAvgBytesPerSec = rate * 2;
    format.wBitsPerSample = 16;
    HWAVEOUT handle = nullptr;
    EXPECT_EQ(waveOutOpen(&handle, WAVE_MAPPER, reinterpret_cast<const WAVEFORMATEX *>(&format), 0, 0,
                          CALLBACK_NULL),
              MMSYSERR_NOERROR);
    return handle;
}

// One session: open, play 1000 frames of `value`, close (which drains).
void Play(DWORD rate, int16_t value) {
    HWAVEOUT device = Open(rate);
    ASSERT_NE(device, nullptr);
    std::vector<int16_t> samples(1000, value);
    WAVEHDR header{};
    header.lpData = reinterpret_cast<LPSTR>(samples.data());
    header.dwBufferLength = static_cast<DWORD>(samples.size() * 2);
    ASSERT_EQ(waveOutPrepareHeader(device, &header, sizeof header), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(device, &header, sizeof header), MMSYSERR_NOERROR);
    const auto start = std::chrono::steady_clock::now();
    while (!(__atomic_load_n(&header.dwFlags, __ATOMIC_ACQUIRE) & WHDR_DONE) &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(waveOutUnprepareHeader(device, &header, sizeof header), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
}

// Frames of the file whose left sample is `value`.
size_t FramesOf(const std::string &path, int16_t value) {
    std::ifstream file(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    size_t count = 0;
    for (size_t at = 0; at + 4 <= bytes.size(); at += 4) {
        const auto left =
            static_cast<int16_t>(uint16_t(uint8_t(bytes[at])) | uint16_t(uint8_t(bytes[at + 1])) << 8);
        count += left == value;
    }
    return count;
}

TEST(AudioDeviceReuse, AnOpenAtTheSameRateKeepsTheCardOpen) {
    if (!kAlsaBuiltIn) GTEST_SKIP() << "built without ALSA";
    char pattern[] = "/tmp/vornfilm-alsa-reuse-XXXXXX";
    const char *home = mkdtemp(pattern);
    ASSERT_NE(home, nullptr);
    const std::string output = std::string(home) + "/played.raw";
    {
        std::ofstream config(std::string(home) + "/.asoundrc");
        config << "pcm.!default { type file slave.pcm \"null\" file \"" << output << "\" format \"raw\" }\n";
    }
    setenv("HOME", home, 1);
    setenv("VORNFILM_AUDIO", "alsa", 1);

    Play(11025, 1000);
    Play(11025, 2000); // the same card: the file keeps the first session
    EXPECT_EQ(FramesOf(output, 1000), 1000u);
    EXPECT_EQ(FramesOf(output, 2000), 1000u);
    Play(22050, 3000); // another rate opens the card afresh
    EXPECT_EQ(FramesOf(output, 1000), 0u);
    EXPECT_EQ(FramesOf(output, 3000), 1000u);

    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
}

} // namespace
#endif
