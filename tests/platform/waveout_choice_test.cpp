// VORNFILM_AUDIO names the backend a handle plays through. ALSA's "default"
// PCM is pointed, for this process only, at a card that does not exist, so
// that "alsa" must fail where the clock would have played, and an unset or
// empty choice falls back to the clock. A name that is none of the choices
// fails the open and is said once on stderr, with the choices.
#if !defined(_WIN32)
#include <vornfilm/platform.h>

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Where stderr goes while the object lives; text() reads it back.
class StderrFile {
  public:
    explicit StderrFile(std::string path) : path_(std::move(path)) {
        std::fflush(stderr);
        saved_ = dup(STDERR_FILENO);
        FILE *file = std::fopen(path_.c_str(), "w");
        if (file != nullptr) {
            dup2(fileno(file), STDERR_FILENO);
            std::fclose(file);
        }
    }
    ~StderrFile() { Restore(); }
    std::string Text() {
        Restore();
        std::ifstream in(path_);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

  private:
    void Restore() {
        if (saved_ < 0) return;
        std::fflush(stderr);
        dup2(saved_, STDERR_FILENO);
        close(saved_);
        saved_ = -1;
    }
    std::string path_;
    int saved_ = -1;
};

size_t Occurrences(const std::string &text, const std::string &part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

// Opens with the choice given (null: unset), plays 10 ms if it opened, and
// closes; the open's status, and whether the buffer was then done.
MMRESULT OpenAndPlay(const char *choice, bool &played) {
    if (choice == nullptr)
        unsetenv("VORNFILM_AUDIO");
    else
        setenv("VORNFILM_AUDIO", choice, 1);
    PCMWAVEFORMAT format{};
    format.wf.wFormatTag = WAVE_FORMAT_PCM;
    format.wf.nChannels = 1;
    format.wf.nSamplesPerSec = 8000;
    format.wf.nBlockAlign = 2;
    format.wf.nAvgBytesPerSec = 16000;
    format.wBitsPerSample = 16;
    HWAVEOUT device = nullptr;
    const MMRESULT status = waveOutOpen(&device, WAVE_MAPPER, reinterpret_cast<const WAVEFORMATEX *>(&format),
                                        0, 0, CALLBACK_NULL);
    played = false;
    if (status != MMSYSERR_NOERROR) return status;
    std::vector<int16_t> samples(80, 1000);
    WAVEHDR header{};
    header.lpData = reinterpret_cast<LPSTR>(samples.data());
    header.dwBufferLength = static_cast<DWORD>(samples.size() * 2);
    EXPECT_EQ(waveOutPrepareHeader(device, &header, sizeof header), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutWrite(device, &header, sizeof header), MMSYSERR_NOERROR);
    const auto start = std::chrono::steady_clock::now();
    while (!(played = (__atomic_load_n(&header.dwFlags, __ATOMIC_ACQUIRE) & WHDR_DONE) != 0) &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(20))
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!played) waveOutReset(device);
    EXPECT_EQ(waveOutUnprepareHeader(device, &header, sizeof header), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(device), MMSYSERR_NOERROR);
    return status;
}

TEST(AudioChoice, EachNameOpensAsDocumentedAndAnUnknownOneIsSaidOnce) {
    char pattern[] = "/tmp/vornfilm-choice-XXXXXX";
    const char *home = mkdtemp(pattern);
    ASSERT_NE(home, nullptr);
    {
        std::ofstream config(std::string(home) + "/.asoundrc");
        config << "pcm.!default { type hw card 31 device 0 }\n";
    }
    setenv("HOME", home, 1);

    struct Case {
        const char *choice;
        MMRESULT want;
    };
    const Case cases[] = {
        {"alsa", MMSYSERR_NODRIVER},                              // no card: no silent stand-in
        {"clock", MMSYSERR_NOERROR},  {"null", MMSYSERR_NOERROR}, // the clock's older name
        {"pulse", MMSYSERR_NODRIVER}, {"Clock", MMSYSERR_NODRIVER},
        {"alsa ", MMSYSERR_NODRIVER}, {nullptr, MMSYSERR_NOERROR}, // no card: the clock
        {"", MMSYSERR_NOERROR},       {"alsa", MMSYSERR_NODRIVER}, // still none after the fallback found none
    };
    std::string said;
    {
        StderrFile err(std::string(home) + "/stderr.txt");
        for (const Case &c : cases) {
            SCOPED_TRACE(c.choice == nullptr ? "(unset)" : std::string("\"") + c.choice + "\"");
            bool played = false;
            EXPECT_EQ(OpenAndPlay(c.choice, played), c.want);
            EXPECT_EQ(played, c.want == MMSYSERR_NOERROR);
        }
        said = err.Text();
    }
    EXPECT_EQ(Occurrences(said, "VORNFILM_AUDIO="), 1u) << said;
    const size_t line = said.find("VORNFILM_AUDIO=pulse ");
    ASSERT_NE(line, std::string::npos) << said;
    const std::string message = said.substr(line, said.find('\n', line) - line);
    for (const char *name : {"alsa", "clock", "null"})
        EXPECT_NE(message.find(name), std::string::npos) << message;

    std::error_code ignored;
    std::filesystem::remove_all(home, ignored);
}

} // namespace
#endif
