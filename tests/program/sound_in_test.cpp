// Sounds come into a film at the level they have, whatever their sample
// format; what cannot come in is refused in one line.
#include <cmath>
#include <sndfile.h>

#include <nlohmann/json.hpp>

#include "support/program_fixture.hpp"

namespace vornfilm::test {
namespace {

constexpr int rate = 22050, length = 2000;

// A tone that goes 30% past full scale, so clipping shows.
double Tone(int i) {
    return 1.3 * std::sin(i * 0.07) * (1.0 - double(i) / length);
}

// Writes the tone with libsndfile in `format` (channels interleaved, the
// same tone in each).
void WriteTone(const std::string &path, int format, int channels) {
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = SF_FORMAT_WAV | format;
    SNDFILE *file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    // Integer formats cannot hold the overshoot: clipped here, as make must.
    const bool integer = format != SF_FORMAT_FLOAT && format != SF_FORMAT_DOUBLE;
    sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    std::vector<double> samples;
    for (int i = 0; i < length; ++i)
        for (int c = 0; c < channels; ++c)
            samples.push_back(integer ? std::clamp(Tone(i), -1.0, 32767.0 / 32768) : Tone(i));
    sf_command(file, SFC_SET_NORM_DOUBLE, nullptr, SF_TRUE);
    ASSERT_EQ(sf_writef_double(file, samples.data(), length), length);
    sf_close(file);
}

class SoundIn : public ProgramTest {
  protected:
    void SetUp() override {
        ProgramTest::SetUp();
        frames_ = WriteFrames({PatternPicture(4, 4, 0, {0x112233}), PatternPicture(4, 4, 1, {0x112233})});
        events_ = WriteText("events.json", R"([{"frame": 0, "sound": "s"}])");
    }
    // The film's soundtrack as export writes it.
    Audio Heard(const std::string &wav) {
        const std::string film = Path(wav + ".vf"), track = Path(wav + ".track.wav");
        Make({"-o", film, frames_, "--sound", "s=" + Path(wav), "--events", events_});
        const RunResult r = RunProgram({"export", film, "-o", track});
        EXPECT_EQ(r.status, 0) << r.err;
        return cli::ReadWav(track);
    }
    std::string frames_, events_;
};

TEST_F(SoundIn, EverySampleFormatIsHeardAtItsLevel) {
    WriteTone(Path("reference.wav"), SF_FORMAT_PCM_16, 1);
    const Audio reference = Heard("reference.wav");
    double peak = 0;
    for (int16_t s : reference.samples)
        peak = std::max(peak, std::fabs(double(s)));
    ASSERT_GT(peak, 10000) << "the reference is too quiet to compare";
    const struct {
        const char *name;
        int format;
    } formats[] = {{"float", SF_FORMAT_FLOAT},
                   {"double", SF_FORMAT_DOUBLE},
                   {"24-bit", SF_FORMAT_PCM_24},
                   {"32-bit", SF_FORMAT_PCM_32},
                   {"8-bit", SF_FORMAT_PCM_U8}};
    for (const auto &f : formats) {
        const std::string name = std::string(f.name) + ".wav";
        WriteTone(Path(name), f.format, 1);
        const Audio heard = Heard(name);
        ASSERT_EQ(heard.samples.size(), reference.samples.size()) << f.name;
        // 8-bit samples hold less; every other format is the 16-bit one.
        const int tolerance = f.format == SF_FORMAT_PCM_U8 ? 200 : 2;
        int worst = 0;
        for (size_t i = 0; i < heard.samples.size(); ++i)
            worst = std::max(worst, std::abs(heard.samples[i] - reference.samples[i]));
        EXPECT_LE(worst, tolerance) << f.name;
    }
}

TEST_F(SoundIn, MoreThanTwoChannelsAreMixedDownWithANote) {
    WriteTone(Path("six.wav"), SF_FORMAT_PCM_16, 6);
    const RunResult r = RunProgram(
        {"make", "-o", Path("six.vf"), frames_, "--sound", "s=" + Path("six.wav"), "--events", events_});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("six.wav has 6 channels, mixed down to one"), std::string::npos) << r.err;
    const RunResult info = RunProgram({"info", "--json", Path("six.vf")});
    EXPECT_EQ(nlohmann::json::parse(info.out).at("sounds").at(0).at("channels"), 1);
}

TEST_F(SoundIn, SoundsWithoutEventsAreKeptWithAWarning) {
    WriteTone(Path("s.wav"), SF_FORMAT_PCM_16, 1);
    const RunResult r =
        RunProgram({"make", "-o", Path("quiet.vf"), frames_, "--sound", "s=" + Path("s.wav")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("warning: --sound without --events"), std::string::npos) << r.err;
}

} // namespace
} // namespace vornfilm::test
