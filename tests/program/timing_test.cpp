// Timing comes in whole: a GIF's own delays survive make and export, frame
// rates may be fractional, and info tells the total.
#include <numeric>
#include <ostream>
#include <random>

#include <nlohmann/json.hpp>

#include "formats/gif_file.hpp"
#include "support/program_fixture.hpp"

namespace vornfilm::test {
namespace {

// Writes GIFs or picture series with known delays, turns them into films and checks the frame
// count, period and duration that info reports. Films are then exported, and the start of each
// picture or sound is compared with the time the input gave it. GIF delays are in hundredths of a
// second while info and the checks use milliseconds, hence the factors of 10.
constexpr int width = 6, height = 4;

// Frames all different, so none is merged with another on the way.
std::vector<Image> Distinct(size_t count) {
    std::vector<Image> frames;
    for (size_t f = 0; f < count; ++f)
        frames.push_back(
            PatternPicture(width, height, int(f), {uint32_t(0x100000 * (f + 1)), 0x00FF00, 0x0000FF}));
    return frames;
}

// Start times in ms of each distinct picture in a GIF, then its end.
std::vector<int> Starts(const cli::GifAnimation &gif, std::vector<Image> *pictures = nullptr) {
    std::vector<int> starts;
    int at = 0;
    for (size_t i = 0; i < gif.frames.size(); ++i) {
        // A film repeats a picture to hold it longer, so equal neighbours count as one picture and
        // just add their delays. Delays of 10, 20 and 30 on pictures A, A, B give starts 0 and 300
        // and the end 600.
        if (i == 0 || !(gif.frames[i] == gif.frames[i - 1])) {
            starts.push_back(at);
            if (pictures) pictures->push_back(gif.frames[i]);
        }
        at += gif.delays[i] * 10;
    }
    // The end makes the result one longer than the number of distinct pictures; a GIF with no
    // frames gives just 0.
    starts.push_back(at);
    return starts;
}

nlohmann::json Info(const std::string &film) {
    const RunResult r = RunProgram({"info", "--json", film});
    // EXPECT rather than ASSERT, as ASSERT can't be used in a function that returns a value. If
    // the output is not JSON, parse throws and the test fails there.
    EXPECT_EQ(r.status, 0) << r.err;
    return nlohmann::json::parse(r.out);
}

struct DelayCase {
    std::string name;
    std::vector<int> delays; // hundredths
    std::vector<std::string> options;
    int filmFrames; // the film's frame count, 0: not checked
    int periodMs;
};

// GoogleTest finds this by argument type and prints the case's name in failures instead of its raw
// bytes.
void PrintTo(const DelayCase &c, std::ostream *out) {
    *out << c.name;
}

class GifTiming : public ProgramTest, public ::testing::WithParamInterface<DelayCase> {};

TEST_P(GifTiming, EveryFrameComesBackWithinATick) {
    const DelayCase &c = GetParam();
    const std::vector<Image> pictures = Distinct(c.delays.size());
    {
        // The inner block ends the writer's life before make opens the file.
        cli::GifWriter gif(Path("in.gif"), width, height);
        for (size_t i = 0; i < pictures.size(); ++i)
            gif.AddFrame(pictures[i], c.delays[i]);
        gif.Finish();
    }
    std::vector<std::string> make = {"-o", Path("film.vf"), "--gif", Path("in.gif")};
    make.insert(make.end(), c.options.begin(), c.options.end());
    Make(make);
    const nlohmann::json info = Info(Path("film.vf"));
    if (c.filmFrames > 0) {
        EXPECT_EQ(info.at("frame_count"), c.filmFrames);
        EXPECT_EQ(info.at("frame_period_ms"), c.periodMs);
    }
    // Steps has delays 10 + 20 + 30 + 40 = 100 hundredths, so 1000 ms.
    const int total = std::accumulate(c.delays.begin(), c.delays.end(), 0) * 10;
    EXPECT_NEAR(info.at("duration_ms").get<int>(), total, 10);

    const RunResult r = RunProgram({"export", Path("film.vf"), "-o", Path("out.gif")});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<Image> shown;
    const std::vector<int> starts = Starts(cli::ReadGif(Path("out.gif")), &shown);
    // Must stop here on a mismatch, since the loop below indexes shown and starts by the input's
    // count.
    ASSERT_EQ(shown.size(), pictures.size());
    int want = 0;
    for (size_t i = 0; i < pictures.size(); ++i) {
        EXPECT_TRUE(SamePicture(pictures[i], shown[i])) << "frame " << i;
        // Starts are compared, not single delays, so small errors that add up over the frames are
        // caught too.
        EXPECT_NEAR(starts[i], want, 10) << "frame " << i;
        want += c.delays[i] * 10;
    }
    EXPECT_NEAR(starts.back(), total, 10);
}

std::vector<int> RandomDelays() {
    // The seed is fixed and the raw output is reduced with %, because mt19937's numbers are set by
    // the standard while those of the library's distributions may differ between implementations.
    std::mt19937 random(13);
    std::vector<int> delays;
    for (int i = 0; i < 12; ++i)
        delays.push_back(4 + int(random() % 59)); // 40 to 620 ms
    return delays;
}

// Steps needs 1 + 2 + 3 + 4 = 10 frames of 100 ms, and Even one frame of 200 ms per picture.
// Uneven gets a higher growth limit so that its timing can be kept, and its 0 skips the count and
// period checks. The names become part of the test names, so they may hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Delays, GifTiming,
                         ::testing::Values(DelayCase{"Steps", {10, 20, 30, 40}, {}, 10, 100},
                                           DelayCase{"Even", {20, 20, 20}, {}, 3, 200},
                                           DelayCase{"Uneven", RandomDelays(), {"--max-growth", "40"}, 0, 0}),
                         [](const auto &test) { return test.param.name; });

// Past --max-growth, exact timing takes the period within it that keeps
// every frame nearest its time, and says how far off; --timing mean shows
// each once at the mean delay.
TEST_F(ProgramTest, TimingTooCostlyTakesTheNearestPeriodWithAWarning) {
    {
        cli::GifWriter gif(Path("in.gif"), width, height);
        const std::vector<Image> pictures = Distinct(3);
        const int delays[] = {4, 61, 33};
        for (size_t i = 0; i < 3; ++i)
            gif.AddFrame(pictures[i], delays[i]);
        gif.Finish();
    }
    // 40, 610 and 330 ms: on time within 10 ms needs 10 ms frames, 98 of them.
    const RunResult nearest = RunProgram({"make", "-y", "-o", Path("film.vf"), "--gif", Path("in.gif")});
    ASSERT_EQ(nearest.status, 0) << nearest.err;
    const size_t at = nearest.err.find("ms off their time (on time would take more than 4 times the frames;");
    ASSERT_NE(at, std::string::npos) << nearest.err;
    // Searches backwards from the matched text to the nearest "up to ", skips its 6 characters and
    // reads the number; stoi stops at the first character that is not a digit.
    const int off = std::stoi(nearest.err.substr(nearest.err.rfind("up to ", at) + 6));
    EXPECT_LE(off, 45) << "the mean is 287 ms off: " << nearest.err;
    const nlohmann::json film = Info(Path("film.vf"));
    // Three pictures at the default limit of 4 times allow 12 frames; at least 4 shows that some
    // picture was repeated.
    EXPECT_LE(film.at("frame_count").get<int>(), 12);
    EXPECT_GE(film.at("frame_count").get<int>(), 4);
    EXPECT_NEAR(film.at("duration_ms").get<int>(), 980, off);

    const RunResult mean =
        RunProgram({"make", "-y", "-o", Path("film.vf"), "--gif", Path("in.gif"), "--timing", "mean"});
    ASSERT_EQ(mean.status, 0) << mean.err;
    // The mean of 40, 610 and 330 is 326.7, so 327 ms. The second picture should start at 40 but
    // starts at 327, which is 287 off.
    EXPECT_NE(mean.err.find("frames shown at the mean delay of 327 ms start up to 287 ms off"),
              std::string::npos)
        << mean.err;
    EXPECT_EQ(Info(Path("film.vf")).at("frame_count"), 3);
}

TEST_F(ProgramTest, EventsOfARepeatedFrameLandOnItsFirstCopy) {
    {
        cli::GifWriter gif(Path("in.gif"), width, height);
        const std::vector<Image> pictures = Distinct(3);
        const int delays[] = {30, 10, 10};
        for (size_t i = 0; i < 3; ++i)
            gif.AddFrame(pictures[i], delays[i]);
        gif.Finish();
    }
    const std::string events = WriteText("events.json", R"([{"frame": 1, "sound": "click"}])");
    // The samples are a constant 12000, so the sound is non-zero from its first sample and its
    // start can be found exactly.
    Make({"-o", Path("film.vf"), "--gif", Path("in.gif"), "--sound",
          "click=" + WriteSound("click.wav", Audio{44100, 1, std::vector<int16_t>(500, 12000)}), "--events",
          events});
    ASSERT_EQ(Info(Path("film.vf")).at("frame_count"), 5); // 100 ms frames: 3 + 1 + 1
    ASSERT_EQ(RunProgram({"export", Path("film.vf"), "-o", Path("track.wav")}).status, 0);
    const Audio track = cli::ReadWav(Path("track.wav"));
    size_t first = 0;
    while (first < track.samples.size() && track.samples[first] == 0)
        ++first;
    // The track interleaves two channels, hence the halving; at 44100 Hz, 100 ms is 4410 samples,
    // so the start is at 13230.
    EXPECT_EQ(first / 2, 3u * 4410u) << "the sound starts 300 ms in, with the second picture";
}

TEST_F(ProgramTest, FractionalRatesAndPeriods) {
    const std::string frames = WriteFrames(Distinct(3));
    const struct {
        std::vector<std::string> options;
        int periodMs;
    } cases[] = {{{"--fps", "12.5"}, 80},
                 {{"--fps", "25"}, 40},
                 {{"--period", "37"}, 37},
                 {{"--period", "250"}, 250},
                 {{"--fps", "0.5"}, 2000}};
    for (const auto &c : cases) {
        std::vector<std::string> args = {"-y", "-o", Path("film.vf"), frames};
        args.insert(args.end(), c.options.begin(), c.options.end());
        Make(args);
        const nlohmann::json info = Info(Path("film.vf"));
        // The period is 1000 / fps: 12.5 gives 80 ms, and three frames last 240. options[1] is the
        // value given, which tells the cases apart in a failure.
        EXPECT_EQ(info.at("frame_period_ms"), c.periodMs) << c.options[1];
        EXPECT_EQ(info.at("duration_ms"), 3 * c.periodMs) << c.options[1];
    }
}

TEST_F(ProgramTest, GifLoopCount) {
    Make({"-o", Path("film.vf"), WriteFrames(Distinct(2))});
    // The application block's count is of repeats after the first play.
    const struct {
        const char *plays;
        int repeats; // -1: no block, the GIF plays once
    } cases[] = {{nullptr, 0}, {"0", 0}, {"1", -1}, {"3", 2}, {"300", 299}};
    // --loop counts plays, with 0 for endless, so 3 plays are stored as 2 repeats. 300 plays give
    // 299, which needs the count's second byte.
    for (const auto &c : cases) {
        std::vector<std::string> args = {"export", "-y", Path("film.vf"), "-o", Path("out.gif")};
        if (c.plays) args.insert(args.end(), {"--loop", c.plays});
        ASSERT_EQ(RunProgram(args).status, 0);
        const std::vector<uint8_t> bytes = ReadBytes("out.gif");
        const std::string text(bytes.begin(), bytes.end());
        const size_t at = text.find("NETSCAPE2.0");
        if (c.repeats < 0) {
            EXPECT_EQ(at, std::string::npos);
            continue;
        }
        ASSERT_NE(at, std::string::npos) << (c.plays ? c.plays : "default");
        // The name is 11 bytes long and a length byte follows it, so the sub-block id is at 12 and
        // the count at 13 and 14, low byte first.
        EXPECT_EQ(bytes[at + 12], 1);
        EXPECT_EQ(bytes[at + 13] | bytes[at + 14] << 8, c.repeats) << (c.plays ? c.plays : "default");
    }
}

} // namespace
} // namespace vornfilm::test
