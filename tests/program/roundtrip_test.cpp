// make, then export: the pictures and sounds given to make come back out.
#include <cmath>
#include <ostream>
#include <random>

#include <nlohmann/json.hpp>

#include <vornfilm/writer.hpp>

#include "formats/gif_file.hpp"
#include "formats/png_file.hpp"
#include "formats/wav_file.hpp"
#include "support/program_fixture.hpp"

namespace vornfilm::test {
namespace {

// Runs `make` on known pictures and sounds, then `export`, and compares the PNG, GIF and WAV files
// with what went in. The steps share nothing but files under Path(), so a film must be written
// before it is exported, and the exit status is asserted before outputs are read. RandomColours
// and FiveBitColours supply colours that suit the film's depth, and Pictures turns them into
// frames. Sound is checked by fitting a gain to the samples and by reading header fields at fixed
// offsets. The last test builds its film with the library's writer and not with `make`.
constexpr int width = 7, height = 5; // odd, so rows of 1 and 4 bits end mid-byte

// The seed fixes the list, so a failure can be repeated. Equal draws are not removed, so `count`
// is only an upper limit on the distinct colours.
std::vector<uint32_t> RandomColours(size_t count, uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<uint32_t> colours;
    while (colours.size() < count)
        colours.push_back(random() & 0xFFFFFFu);
    return colours;
}

// 16-bit films hold 5 bits a component; the pictures use components that
// survive that, widened back as a 32-bit DIB widens them.
std::vector<uint32_t> FiveBitColours(size_t count) {
    // The top bits are repeated below, so the ends of the range stay exact: 0 gives 0, 31 gives
    // 248 | 7 = 255, and 11 gives 88 | 2 = 90.
    auto widen = [](uint32_t v) { return (v << 3) | (v >> 2); };
    std::vector<uint32_t> colours;
    // The odd multipliers take each component through all 32 levels before it repeats, so the
    // first 32 colours are distinct and the 33rd equals the first. The first is 0, 5, 11, widened
    // to 0x00295A.
    for (uint32_t i = 0; colours.size() < count; ++i)
        colours.push_back(widen((i * 7) % 32) << 16 | widen((i * 13 + 5) % 32) << 8 |
                          widen((i * 29 + 11) % 32));
    return colours;
}

std::vector<Image> Pictures(const std::vector<uint32_t> &colours, int frames = 3) {
    std::vector<Image> pictures;
    for (int f = 0; f < frames; ++f)
        pictures.push_back(PatternPicture(width, height, f, colours));
    return pictures;
}

struct DepthCase {
    int depth;
    // Holds "x", "y", "xy" or nothing; when empty, the option is left out of the make command.
    std::string doubled; // --double
    int scale;
    std::vector<uint32_t> colours;
};

// googletest prints a case through this, not as raw bytes (whose padding
// valgrind rightly reports as uninitialised).
void PrintTo(const DepthCase &c, std::ostream *out) {
    *out << c.depth << " bits, --double '" << c.doubled << "', --scale " << c.scale << ", "
         << c.colours.size() << " colours";
}

// TEST_P needs the parameter interface in its fixture; ProgramTest adds the helpers for files and
// for running the program.
class DepthRoundTrip : public ProgramTest, public ::testing::WithParamInterface<DepthCase> {};

TEST_P(DepthRoundTrip, PngFramesEqualThePicturesMadeFrom) {
    const DepthCase &c = GetParam();
    const std::vector<Image> pictures = Pictures(c.colours);
    std::vector<std::string> make = {"-o", Path("film.vf"), "--depth", std::to_string(c.depth),
                                     WriteFrames(pictures)};
    if (!c.doubled.empty()) make.insert(make.end(), {"--double", c.doubled});
    Make(make);
    const RunResult r = RunProgram(
        {"export", Path("film.vf"), "-o", Path("out%04d.png"), "--scale", std::to_string(c.scale)});
    ASSERT_EQ(r.status, 0) << r.err;
    // Doubling is stored in the film and --scale is applied at export, so the two multiply. With
    // "x" and scale 2, sx is 4 and sy is 2, and a 7 x 5 picture comes out as 28 x 10.
    const int sx = (c.doubled.find('x') != std::string::npos ? 2 : 1) * c.scale;
    const int sy = (c.doubled.find('y') != std::string::npos ? 2 : 1) * c.scale;
    for (size_t f = 0; f < pictures.size(); ++f) {
        char name[32];
        // Without --start-number the files are numbered from 1, while `f` counts from 0.
        std::snprintf(name, sizeof name, "out%04zu.png", f + 1);
        EXPECT_TRUE(SamePicture(Stretch(pictures[f], sx, sy), cli::ReadPng(Path(name)))) << "frame " << f;
    }
    // Three pictures make files 1 to 3; a fourth would mean that export wrote a frame too many.
    EXPECT_FALSE(std::filesystem::exists(Path("out0004.png")));
}

// The 4-bit case of three colours with zero low nibbles: the library widens
// such a palette unless make keeps it as given.
INSTANTIATE_TEST_SUITE_P(Depths, DepthRoundTrip,
                         ::testing::Values(DepthCase{1, "", 1, {0x123456, 0xFEDCBA}},
                                           DepthCase{4, "", 1, {0x102030, 0xF0E0D0, 0x8040C0}},
                                           DepthCase{4, "x", 2, RandomColours(16, 4)},
                                           DepthCase{8, "xy", 1, RandomColours(200, 8)},
                                           DepthCase{8, "", 3, RandomColours(3, 9)},
                                           DepthCase{16, "y", 1, FiveBitColours(40)},
                                           DepthCase{32, "", 2, RandomColours(35, 32)}),
                         [](const auto &test) {
                             // Test names may hold only letters, digits and underscores and must
                             // differ within the suite, so an empty `doubled` becomes "none" and
                             // the scale is included: the second 4-bit case is
                             // depth4_doublex_scale2.
                             return "depth" + std::to_string(test.param.depth) + "_double" +
                                    (test.param.doubled.empty() ? "none" : test.param.doubled) + "_scale" +
                                    std::to_string(test.param.scale);
                         });

TEST_F(ProgramTest, ExportsAFrameRangeNumberedFromTheStartNumber) {
    const std::vector<Image> pictures = Pictures(RandomColours(20, 1), 5);
    Make({"-o", Path("film.vf"), WriteFrames(pictures)});
    const RunResult r = RunProgram(
        {"export", Path("film.vf"), "-o", Path("out%03d.png"), "--frames", "2-3", "--start-number", "7"});
    ASSERT_EQ(r.status, 0) << r.err;
    // --frames counts from 0 and includes both ends, so 2-3 means the third and fourth pictures,
    // and the first of them takes the number 7.
    EXPECT_TRUE(SamePicture(pictures[2], cli::ReadPng(Path("out007.png"))));
    EXPECT_TRUE(SamePicture(pictures[3], cli::ReadPng(Path("out008.png"))));
    std::vector<std::string> outputs;
    // Collecting every file that starts with "out" also catches frames outside the range and files
    // numbered the usual way.
    for (const std::string &name : Files())
        if (name.rfind("out", 0) == 0) outputs.push_back(name);
    EXPECT_EQ(outputs, (std::vector<std::string>{"out007.png", "out008.png"}));
}

TEST_F(ProgramTest, GifReadBackEqualsThePicturesAtTheFramePeriod) {
    const std::vector<Image> pictures = Pictures(RandomColours(60, 3));
    // 8 frames a second: 125 ms, which GIF's centiseconds hold only on average.
    Make({"-o", Path("film.vf"), "--fps", "8", "--double", "x", WriteFrames(pictures)});
    const RunResult r = RunProgram({"export", Path("film.vf"), "-o", Path("film.gif")});
    ASSERT_EQ(r.status, 0) << r.err;
    const cli::GifAnimation gif = cli::ReadGif(Path("film.gif"));
    // The loop below indexes gif.frames by picture, so a wrong count has to stop the test here.
    ASSERT_EQ(gif.frames.size(), pictures.size());
    for (size_t f = 0; f < pictures.size(); ++f)
        EXPECT_TRUE(SamePicture(Stretch(pictures[f], 2, 1), gif.frames[f])) << "frame " << f;
    // Frames end at 12.5, 25 and 37.5 centiseconds, which round to 13, 25 and 38; the delays are
    // the differences between these. Rounding each delay alone would give 13 every time and drift
    // from the film.
    EXPECT_EQ(gif.delays, (std::vector<int>{13, 12, 13}));
    // The same through a second decoder.
    if (!HaveProgram("convert")) GTEST_SKIP() << "needs ImageMagick's convert, as a second decoder";
    // The program's own reader and writer could agree on the same mistake; an independent decoder
    // would not.
    cli::GifAnimation magick;
    ASSERT_TRUE(ReadGifWithImageMagick(Path("film.gif"), magick));
    ASSERT_EQ(magick.frames.size(), pictures.size());
    for (size_t f = 0; f < pictures.size(); ++f)
        EXPECT_TRUE(SamePicture(Stretch(pictures[f], 2, 1), magick.frames[f])) << "ImageMagick, frame " << f;
    EXPECT_EQ(magick.delays, gif.delays);
}

TEST_F(ProgramTest, FilmFromAGifExportsBackToTheSameFrames) {
    const std::vector<Image> pictures = Pictures(RandomColours(100, 5), 4);
    {
        // The inner block destroys the writer before make opens in.gif.
        cli::GifWriter writer(Path("in.gif"), width, height);
        for (const Image &picture : pictures)
            writer.AddFrame(picture, 20);
        writer.Finish();
    }
    Make({"-o", Path("film.vf"), "--gif", Path("in.gif")});
    const RunResult info = RunProgram({"info", "--json", Path("film.vf")});
    ASSERT_EQ(info.status, 0) << info.err;
    // The GIF's delay of 20 centiseconds is 200 ms.
    EXPECT_EQ(nlohmann::json::parse(info.out).at("frame_period_ms"), 200);

    const RunResult r = RunProgram({"export", Path("film.vf"), "-o", Path("out%04d.png")});
    ASSERT_EQ(r.status, 0) << r.err;
    for (size_t f = 0; f < pictures.size(); ++f) {
        char name[32];
        std::snprintf(name, sizeof name, "out%04zu.png", f + 1);
        EXPECT_TRUE(SamePicture(pictures[f], cli::ReadPng(Path(name)))) << "frame " << f;
    }
}

// The least-squares gain from `want` to `got`, and the largest difference
// left after applying it.
struct Fit {
    double gain;
    double residual;
};
// The gain that makes the sum of squared differences smallest is sum(want * got) / sum(want *
// want). For want {2, 4} and got {1, 2} that is 10 / 20 = 0.5, with residual 0. An all-zero `want`
// gives gain 0, not a division by zero, and the residual is then the largest sample of `got`.
// `got` must be at least as long as `want`.
Fit FitGain(const std::vector<double> &want, const std::vector<double> &got) {
    double wg = 0, ww = 0;
    for (size_t i = 0; i < want.size(); ++i)
        wg += want[i] * got[i], ww += want[i] * want[i];
    const double gain = ww > 0 ? wg / ww : 0;
    double residual = 0;
    for (size_t i = 0; i < want.size(); ++i)
        residual = std::max(residual, std::fabs(got[i] - gain * want[i]));
    return {gain, residual};
}

TEST_F(ProgramTest, WavHoldsTheSoundtrackAtTheFrameTimes) {
    // At 10 frames a second and 44100 Hz, frame f begins at sample 4410 f.
    constexpr int frames = 8, perFrame = 4410, length = 3000;
    // A sound of 3000 samples ends inside its own frame of 4410, so the two events cannot overlap
    // and each can be fitted alone.
    Audio sound{44100, 1, {}};
    // Near its start the tone climbs about 1000 levels a sample, so even a shift of one sample
    // would break the residual limit of 2 below.
    for (int i = 0; i < length; ++i)
        sound.samples.push_back(int16_t(20000 * std::sin(i * 0.05) * (1.0 - double(i) / length)));
    const std::string events = WriteText("events.json", R"([{"frame": 2, "sound": "tone"},
                                                            {"frame": 5, "sound": "tone", "pan": -127}])");
    Make({"-o", Path("film.vf"), "--fps", "10", WriteFrames(Pictures(RandomColours(4, 2), frames)), "--sound",
          "tone=" + WriteSound("tone.wav", sound), "--events", events});
    const RunResult r = RunProgram({"export", Path("film.vf"), "-o", Path("track.wav")});
    ASSERT_EQ(r.status, 0) << r.err;

    const Audio track = cli::ReadWav(Path("track.wav"));
    ASSERT_EQ(track.rate, 44100u);
    ASSERT_EQ(track.channels, 2u);
    // This also guards the indexing below: the later sound ends at sample 25050 of 35280.
    ASSERT_EQ(track.Frames(), size_t(frames * perFrame));
    struct Expected {
        int start;
        double left, right; // gains: centre gives each side half, pan -127 the left side all
    };
    // The sounds begin at samples 8820 and 22050.
    const Expected playing[] = {{2 * perFrame, 32767.0 / 65535, 32767.0 / 65535}, {5 * perFrame, 1.0, 0.0}};
    // Marks the sample frames that an event covers; the rest must be silent.
    std::vector<bool> sounding(track.Frames(), false);
    for (const Expected &e : playing) {
        std::vector<double> want, left, right;
        for (int i = 0; i < length; ++i) {
            sounding[size_t(e.start + i)] = true;
            want.push_back(sound.samples[size_t(i)]);
            left.push_back(track.samples[size_t(e.start + i) * 2]);
            right.push_back(track.samples[size_t(e.start + i) * 2 + 1]);
        }
        for (const auto &[side, gain] : {std::pair{&left, e.left}, std::pair{&right, e.right}}) {
            const Fit fit = FitGain(want, *side);
            EXPECT_NEAR(fit.gain, gain, 0.01) << "sound at sample " << e.start;
            // The gain alone could hide a distorted or shifted sound, so no sample may lie more
            // than 2 levels from the scaled original. On the side expected to be silent this
            // limits what leaks through.
            EXPECT_LE(fit.residual, 2.0) << "sound at sample " << e.start;
        }
    }
    size_t stray = 0;
    // Outside the events the test asks for exact zeros, not merely quiet samples.
    for (size_t i = 0; i < track.Frames(); ++i)
        if (!sounding[i] && (track.samples[i * 2] != 0 || track.samples[i * 2 + 1] != 0)) ++stray;
    EXPECT_EQ(stray, 0u) << "samples sound where no event plays";
}

// Reads from the last byte down, so the bytes 2C 01 give 0x012C, or 300. at() throws if a field
// runs past the end, and 8 bytes is the most that fits.
uint64_t LittleEndian(const std::vector<uint8_t> &bytes, size_t at, int size) {
    uint64_t value = 0;
    for (int i = size - 1; i >= 0; --i)
        value = value << 8 | bytes.at(at + size_t(i));
    return value;
}

// The plain form that every reader takes (format tag 1, 44 bytes of header),
// read back by Python's own wave module; RF64 only past 32-bit sizes.
TEST_F(ProgramTest, ExportedWavsArePlainUntilTheyPassFourGigabytes) {
    Make({"-o", Path("film.vf"), "--fps", "10", WriteFrames(Pictures(RandomColours(4, 2), 3)), "--sound",
          "s=" + WriteSound("s.wav", Audio{22050, 1, std::vector<int16_t>(500, 1000)}), "--events",
          WriteText("e.json", R"([{"frame": 0, "sound": "s"}])")});
    ASSERT_EQ(RunProgram({"export", Path("film.vf"), "-o", Path("track.wav")}).status, 0);
    const std::vector<uint8_t> wav = ReadBytes("track.wav");
    // Three film frames of 4410 samples, at 4 bytes for a 16-bit stereo pair, make 52920 bytes;
    // the track is 44100 Hz stereo although the sound is 22050 Hz mono.
    const uint64_t data = 3 * 4410 * 4;
    ASSERT_EQ(wav.size(), 44 + data);
    EXPECT_EQ(std::string(wav.begin(), wav.begin() + 4), "RIFF");
    // The RIFF size leaves out its own first 8 bytes, hence 36 and not 44.
    EXPECT_EQ(LittleEndian(wav, 4, 4), 36 + data);
    EXPECT_EQ(LittleEndian(wav, 20, 2), 1u) << "format tag";
    EXPECT_EQ(std::string(wav.begin() + 36, wav.begin() + 40), "data");
    EXPECT_EQ(LittleEndian(wav, 40, 4), data);
    if (HaveProgram("python3")) {
        const RunResult r =
            RunCommand({"python3", "-c",
                        "import sys, wave; w = wave.open(sys.argv[1]); "
                        "print(w.getnchannels(), w.getsampwidth(), w.getframerate(), w.getnframes())",
                        Path("track.wav")});
        EXPECT_EQ(r.status, 0) << r.err;
        // Channels, bytes a sample, rate and sample frames: 3 * 4410 is 13230.
        EXPECT_EQ(r.out, "2 2 44100 13230\n");
    }
    // The headers on either side of the largest plain size, stereo: 4 bytes a frame.
    const uint64_t largestPlain = (0xFFFFFFFFull - 36) / 4;
    const std::vector<uint8_t> plain = cli::WavHeader(44100, 2, largestPlain);
    EXPECT_EQ(std::string(plain.begin(), plain.begin() + 4), "RIFF");
    EXPECT_EQ(plain.size(), 44u);
    // largestPlain is 1073741814, so the field holds 4294967292. One more sample frame would make
    // it 4294967296, one past what 32 bits hold.
    EXPECT_EQ(LittleEndian(plain, 4, 4), 36 + largestPlain * 4);
    // Only the header is built, so the limit is tested without writing gigabytes.
    const std::vector<uint8_t> large = cli::WavHeader(44100, 2, largestPlain + 1);
    // The ds64 chunk adds 36 bytes to the plain 44: 8 of chunk header and 28 of contents.
    ASSERT_EQ(large.size(), 80u);
    EXPECT_EQ(std::string(large.begin(), large.begin() + 4), "RF64");
    EXPECT_EQ(std::string(large.begin() + 12, large.begin() + 16), "ds64");
    // ds64 starts at 12, so its contents start at 20, with three 64-bit values in a row. The size
    // again leaves out the first 8 bytes: 80 - 8 = 72.
    EXPECT_EQ(LittleEndian(large, 20, 8), 72 + (largestPlain + 1) * 4) << "the RIFF size";
    EXPECT_EQ(LittleEndian(large, 28, 8), (largestPlain + 1) * 4) << "the data size";
    EXPECT_EQ(LittleEndian(large, 36, 8), largestPlain + 1) << "the sample frames";
    // ds64 ends at 48, where the format chunk begins, and its contents follow 8 bytes later.
    EXPECT_EQ(LittleEndian(large, 56, 2), 1u) << "format tag";
    EXPECT_EQ(std::string(large.begin() + 72, large.begin() + 76), "data");
}

TEST_F(ProgramTest, WavFramesStartWhereEveryHostStartsThem) {
    // The same films and figures as the Python module's test: 83 ms at
    // 44100 Hz puts frame 5 at 18301.5 samples, which goes up, and a period
    // of 0 plays at 125 ms.
    struct Case {
        FrameRate rate;
        int32_t frame;
        size_t start, length;
    };
    // The last number is the whole track of 8 frames: 664 ms is 29282.4 samples, which goes down
    // to 29282, and 8 * 125 ms is 44100.
    const Case cases[] = {
        {{true, RateForm::Ratio, 83, 1000}, 5, 18302, 29282},
        {{true, RateForm::Hundredths, 0, 1}, 2, 11025, 44100},
    };
    for (const Case &c : cases) {
        FilmDescription film;
        film.width = film.height = 2;
        film.palette.assign(256, 0);
        film.rate = c.rate;
        Soundtrack track;
        std::vector<int16_t> tone(300);
        // The tone runs from 5 up to 2098 and is never zero, so the first non-zero sample in the
        // track is the sound's true start.
        for (size_t i = 0; i < tone.size(); ++i)
            tone[i] = int16_t(5 + 7 * i);
        track.sounds.push_back({SoundKind::Pcm, 44100, tone, {}, 1});
        track.frameEvents.resize(8);
        // Pan -127 sends the sound wholly to the left, the side searched below; 0 keeps its own
        // rate and 255 plays it whole.
        track.frameEvents[size_t(c.frame)].push_back({0, -127, 127, 0, 255});
        // The soundtrack has to be in `film` before WriteFilm turns it into bytes.
        AddSoundtrack(film, track, 8);
        const std::vector<FramePixels> frames(8, FramePixels(4, 0));
        const std::vector<uint8_t> bytes = WriteFilm(film, frames);
        WriteText("timed.vf", std::string(bytes.begin(), bytes.end()));
        // Both cases use the same names, so the second export finds timed.wav already there.
        const RunResult r = RunProgram({"export", "-y", Path("timed.vf"), "-o", Path("timed.wav")});
        ASSERT_EQ(r.status, 0) << r.err;
        const Audio wav = cli::ReadWav(Path("timed.wav"));
        ASSERT_EQ(wav.Frames(), c.length);
        size_t first = 0;
        // The bound ends the search on a silent track; `first` then equals the track's length and
        // the check below fails.
        while (first < wav.Frames() && wav.samples[first * 2] == 0)
            ++first;
        EXPECT_EQ(first, c.start);
    }
}

} // namespace
} // namespace vornfilm::test
