// Bad input: one line on stderr that names the problem, exit status 1, and
// nothing left behind under the output's name (nor any temporary file).
#include <filesystem>
#include <fstream>
#include <ostream>

#include "formats/gif_file.hpp"
#include "support/program_fixture.hpp"

namespace vornfilm::test {
namespace {

// Runs the vornfilm program on inputs and options that it must refuse, and checks the limits,
// messages and help texts that go with them. SetUp fills the scratch folder with good and damaged
// files; a table of cases then has its "@x" arguments turned into paths there, and each case runs
// the program once and checks its status, its message and the folder's contents. The tests after
// the table prepare what they need themselves. Word reads a little-endian 32-bit word for the code
// that damages a film in memory, and needs at + 3 to lie inside the vector.
uint32_t Word(const std::vector<uint8_t> &b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// One row of the table: a command line and a piece of the message it must bring. No status or
// output is listed, because every row must end alike, with status 1, one line and an unchanged
// folder.
struct BadCase {
    // Becomes the last part of the test's name, so it must be unique in the table and hold only
    // letters, digits or underscores, as googletest demands.
    std::string name;
    std::vector<std::string> args; // "@x" stands for the scratch folder's file x, also after a prefix
    std::string says;              // the message names the problem with this
};

// googletest prints a case through this, not as raw bytes (whose padding
// valgrind rightly reports as uninitialised).
void PrintTo(const BadCase &c, std::ostream *out) {
    *out << c.name << ": says \"" << c.says << "\"";
}

// WithParamInterface is mixed in beside ProgramTest because the fixture already brings
// googletest's Test base; TestWithParam would bring a second one.
class BadInput : public ProgramTest, public ::testing::WithParamInterface<BadCase> {
  protected:
    // googletest calls this before each case, so each case starts from newly written files. The
    // base part comes first because the lines below already use Path and Make.
    void SetUp() override {
        ProgramTest::SetUp();
        // Three frames of 6 x 4 = 24 pixels, numbered 0 to 2. The table counts on these numbers:
        // the range 1-3 runs past the end, and an event on frame 3 is one too far.
        const std::vector<Image> pictures = {PatternPicture(6, 4, 0, {0x123456, 0xABCDEF, 0x00FF00}),
                                             PatternPicture(6, 4, 1, {0x123456, 0xABCDEF, 0x00FF00}),
                                             PatternPicture(6, 4, 2, {0x123456, 0xABCDEF, 0x00FF00})};
        Make({"-o", Path("good.vf"), WriteFrames(pictures)});
        // One pixel narrower than the other pictures, for the case that mixes two frame sizes.
        WriteFrames({PatternPicture(5, 4, 0, {0x123456})}, "small");
        const std::vector<uint8_t> good = ReadBytes("good.vf");
        // Cuts off the last third: a film of 900 bytes would keep 600. The start stays as it was,
        // so the case expects a message about truncation and not about a wrong kind of file.
        WriteBytes("truncated.vf", {good.begin(), good.begin() + std::ptrdiff_t(good.size() * 2 / 3)});
        WriteBytes("refused.vf", Refused(good));
        WriteText("sound-event.json", R"([{"frame": 0, "sound": "nothing"}])");
        // Stops after a comma inside the first object, so the parser runs out of text.
        WriteText("broken.json", R"([{"frame": 0,)");
        WriteText("far-event.json", R"([{"frame": 3, "sound": 0}])");
        WriteSound("s.wav", Audio{8000, 1, std::vector<int16_t>(100, 1000)});
        // 3000 samples at 1000 a second last 3 s, one more than the --max-duration of 2 in its
        // case.
        WriteSound("three-seconds.wav", Audio{1000, 1, std::vector<int16_t>(3000, 1000)});
        Make({"-o", Path("slow.vf"), "--fps", "1", WriteFrames(pictures)}); // 3 s
        WriteBytes("screen.gif", BigScreenGif());
        // The same three pictures as one GIF. Their own pixels already come to 72, over the
        // --max-input-pixels of 50 in its case.
        cli::GifWriter three(Path("three.gif"), 6, 4);
        for (const Image &picture : pictures)
            three.AddFrame(picture, 10);
        three.Finish();
        // A sound with a rate and a channel but no samples, which must get a message of its own
        // and not pass as silence.
        WriteSound("empty.wav", Audio{8000, 1, {}});
        const std::vector<uint8_t> wav = ReadBytes("s.wav");
        // The 100 samples of s.wav take 200 bytes. Dropping 60 leaves 140 while the header still
        // says 200, and the expected message holds both numbers.
        WriteBytes("truncated.wav", {wav.begin(), wav.end() - 60});
        WriteText("text.wav", "this is not a sound at all, only words in a file named as one");
        WriteText("colour.json", R"([{"frame": 0, "sound": "s", "colour": 3}])");
        // Far over the 64 levels that the expected message gives. The brackets are closed again
        // below, so depth is what the parser must complain of, not a broken text.
        const size_t deep = 200000;
        WriteText("deep.json", R"([{"frame": 0, "sound": "s", "volume": )" + std::string(deep, '[') +
                                   std::string(deep, ']') + "}]");
        WriteText("deep-sound.json",
                  "[{\"frame\": 0,\n\"sound\": " + std::string(deep, '[') + std::string(deep, ']') + "}]");
        // 1e400 is well-formed JSON but over the largest double, about 1.8e308. It stands in the
        // second event, which the message counts from zero as event 1.
        WriteText("huge-number.json", R"([{"frame": 0, "sound": "s"}, {"frame": 1e400, "sound": "s"}])");
        // 5000 letters, so that quoting the whole name would swamp the message; the case expects
        // it cut short with dots.
        WriteText("long-name.json", R"([{"frame": 0, "sound": ")" + std::string(5000, 'x') + R"("}])");
        WriteFrames({PatternPicture(6, 4, 0, {0x123456}), PatternPicture(6, 4, 1, {0x123456})}, "gap");
        // Leaves gap0001.png and gap0004.png, so the series misses 2 and 3. The message must name
        // the first one missing and say that the series goes on.
        std::filesystem::rename(Path("gap0002.png"), Path("gap0004.png"));
        // A file cannot be renamed over a folder, even an empty one. The export fails at its last
        // step, which checks that a finished temporary file is removed too.
        std::filesystem::create_directory(
            Path("taken.gif")); // written in full, then cannot be renamed into place
    }

    // Binary mode keeps the bytes as given. The stream is a temporary that closes at the end of
    // the statement, so the file is complete on return.
    void WriteBytes(const std::string &name, const std::vector<uint8_t> &bytes) {
        std::ofstream(Path(name), std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
    }

    // 43 bytes: a 16384 x 16384 screen and one picture of 1 x 1.
    static std::vector<uint8_t> BigScreenGif() {
        // The screen's 268435456 pixels are over twice the default limit of 89478485, while the
        // data is tiny: the refusal has to come from the declared screen, not from the picture in
        // it.
        return {'G', 'I', 'F', '8', '9',  'a',  0x00, 0x40, 0x00, 0x40, 0xF0, 0, 0, 0,   0,
                0,   0,   0,   0,   0x21, 0xF9, 4,    0,    10,   0,    0,    0, 0, ',', 0,
                0,   0,   0,   1,   0,    1,    0,    0,    2,    2,    0x44, 1, 0, ';'};
    }

    // The film with its first frame's length word made to run past the body.
    static std::vector<uint8_t> Refused(std::vector<uint8_t> film) {
        // Walks the chunks: four letters of name, a length that counts these 8 bytes too, then the
        // body. The condition keeps both header reads inside the film.
        for (size_t at = 0; at + 8 <= film.size();) {
            const uint32_t length = Word(film, at + 4);
            if (std::string(film.begin() + std::ptrdiff_t(at), film.begin() + std::ptrdiff_t(at) + 4) ==
                "ZOLF") {
                // The word 16 bytes into the body is the first frame's offset from the body's
                // start. With the chunk at 0 and an offset of 100, the frame lies at 108.
                const size_t firstFrame = at + 8 + Word(film, at + 8 + 16);
                // Byte 3 is the highest of the little-endian length word, so the length becomes at
                // least 0x40000000, however small it was.
                film[firstFrame + 3] = 0x40;
                return film;
            }
            // A length under 8 could not cover its own header, and 0 would leave at where it is
            // and loop for ever.
            if (length < 8) break;
            // Chunks start on multiples of four: a length of 13 steps 16 bytes on.
            at += (length + 3) / 4 * 4;
        }
        // An ASSERT macro returns without a value, which a function returning a vector cannot do,
        // so the failure is recorded here and the film goes back unchanged.
        ADD_FAILURE() << "the film has no ZOLF chunk";
        return film;
    }
};

TEST_P(BadInput, OneLineNamingTheProblemAndNoOutput) {
    const BadCase &c = GetParam();
    std::vector<std::string> args;
    for (const std::string &a : c.args) {
        // Replaces the first @ and the name after it but keeps the prefix: "s=adpcm:@s.wav"
        // becomes "s=adpcm:" and the full path of s.wav. An argument without @ passes as it is.
        const size_t at = a.find('@');
        args.push_back(at == std::string::npos ? a : a.substr(0, at) + Path(a.substr(at + 1)));
    }
    // Taken after SetUp and before the run, so the inputs count as present and the comparison
    // below shows just the names the program added or removed.
    const std::vector<std::string> before = Files();
    // The environment is set for the play cases, so that they do not depend on the sound or
    // display of the machine the tests run on.
    const RunResult r = RunProgram(args, {"VORNFILM_AUDIO=null", "DISPLAY=", "WAYLAND_DISPLAY="});
    EXPECT_EQ(r.status, 1) << r.err;
    // rfind with position 0 matches only at the very start, so nothing may come before the
    // program's own prefix.
    EXPECT_EQ(r.err.rfind("vornfilm: ", 0), 0u) << r.err;
    // Must end the test here: for an empty message size() - 1 wraps round to npos, which is also
    // what find returns, and the next check would pass.
    ASSERT_FALSE(r.err.empty());
    // The first line break must be the last character, which demands both a single line and a
    // finished one.
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << "more than one line:\n" << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(Files(), before) << "files were left behind";
    EXPECT_EQ(r.err.find(".part."), std::string::npos) << "a temporary name: " << r.err;
}

// Where an expected text begins with a file name, blaming another file fails the case. A pixel
// limit refuses only above twice its value: 24 is over 2 x 11 = 22. The input limit adds up the
// pictures as they come: two make 48, under 50, and the third makes 72, hence in0003.png.
const BadCase cases[] = {
    {"MissingFilm", {"export", "@none.vf", "-o", "@out.gif"}, "none.vf: No such file or directory"},
    {"MissingFilmInfo", {"info", "@none.vf"}, "none.vf: No such file or directory"},
    {"MissingFilmPlay", {"play", "@none.vf"}, "none.vf: No such file or directory"},
    {"PlayWithoutDisplay", {"play", "@good.vf"}, "no display to open a window on"},
    // Another kind of file says what it is, and how a film is made of it.
    {"NotAFilm",
     {"export", "@in0001.png", "-o", "@out.gif"},
     "in0001.png: a PNG picture, not a film; make a film of it (one PNG picture a frame) with: vornfilm make "
     "-o "},
    {"GifInfo",
     {"info", "@screen.gif"},
     "screen.gif: a GIF picture, not a film; make a film of it with: vornfilm make -o "},
    {"GifThumbnail", {"thumbnail", "@screen.gif", "@out.png"}, "screen.gif: a GIF picture, not a film;"},
    {"WavPlay", {"play", "@s.wav"}, "s.wav: a WAV sound, not a film; a film can play it as a sound"},
    {"TextInfo", {"info", "@colour.json"}, "colour.json: not a film: no ZOLF chunk"},
    {"TruncatedFilm",
     {"export", "@truncated.vf", "-o", "@out%04d.png"},
     "the file is truncated or damaged there"},
    {"RefusedFilm", {"export", "@refused.vf", "-o", "@out.wav"}, "refused.vf: refused: "},
    {"RefusedFilmInfo", {"info", "@refused.vf"}, "refused.vf: refused: "},
    {"RefusedFilmPlay", {"play", "@refused.vf"}, "refused.vf: refused: "},
    {"BackwardsRange", {"export", "@good.vf", "-o", "@out.gif", "--frames", "2-1"}, "bad frame range '2-1'"},
    {"RangePastTheEnd",
     {"export", "@good.vf", "-o", "@out.gif", "--frames", "1-3"},
     "the film has frames 0-2"},
    {"RangeNotNumbers", {"export", "@good.vf", "-o", "@out.gif", "--frames", "a-b"}, "bad frame range 'a-b'"},
    {"OutputIsAFolder", {"export", "@good.vf", "-o", "@taken.gif"}, "cannot write"},
    {"UnwritableGif", {"export", "@good.vf", "-o", "@no/such/dir/out.gif"}, "cannot write"},
    {"UnwritablePng", {"export", "@good.vf", "-o", "@no/such/dir/out%04d.png"}, "cannot write"},
    {"UnwritableWav", {"export", "@good.vf", "-o", "@no/such/dir/out.wav"}, "cannot write"},
    {"UnwritableFilm", {"make", "-o", "@no/such/dir/film.vf", "@in%04d.png"}, "cannot write"},
    {"UnknownOutput", {"export", "@good.vf", "-o", "@out.xyz"}, "cannot tell what to export"},
    {"OnePictureManyFrames", {"export", "@good.vf", "-o", "@out.png"}, "names one picture but 3 frames"},
    {"FramesOfTwoSizes",
     {"make", "-o", "@film.vf", "@in0001.png", "@small0001.png"},
     "small0001.png: frame 1 is 5 x 4 but frame 0 ("},
    {"MissingPicture", {"make", "-o", "@film.vf", "@in0001.png", "@gone.png"}, "gone.png: No such file"},
    {"NoPicturesMatch", {"make", "-o", "@film.vf", "@none%03d.png"}, "no pictures match"},
    {"PictureNotPng", {"make", "-o", "@film.vf", "@s.wav"}, "s.wav: not a PNG"},
    {"EventNamesNoSound",
     {"make", "-o", "@film.vf", "@in%04d.png", "--sound", "s=@s.wav", "--events", "@sound-event.json"},
     "no --sound is named \"nothing\""},
    {"EventPastTheLastFrame",
     {"make", "-o", "@film.vf", "@in%04d.png", "--sound", "s=@s.wav", "--events", "@far-event.json"},
     "far-event.json: event 0: \"frame\" must be a whole number from 0 to 2, not 3"},
    {"EventsNotJson",
     {"make", "-o", "@film.vf", "@in%04d.png", "--sound", "s=@s.wav", "--events", "@broken.json"},
     "broken.json: not JSON"},
    {"SoundNotWav", {"make", "-o", "@film.vf", "@in%04d.png", "--sound", "s=@in0001.png"}, "in0001.png"},
    {"WrongKindForTable",
     {"make", "-o", "@film.vf", "@in%04d.png", "--sound", "s=@s.wav", "--sound-table", "wav1"},
     "a wav1 table holds only vidc sounds"},
    {"EmptyWav",
     {"make", "-o", "@film.vf", "@in%04d.png", "--sound", "s=@empty.wav"},
     "empty.wav: the sound holds no samples"},
    {"TruncatedWav",
     {"make", "-o", "@film.vf", "@in%04d.png", "--sound", "s=@truncated.wav"},
     "truncated.wav: truncated: the header gives 200 bytes of sound but the file holds 140"},
    {"NotASound",
     {"make", "-o", "@film.vf", "@in%04d.png", "--sound", "s=@text.wav"},
     "text.wav: not a sound file"},
    {"TwoSoundsOfOneName",
     {"make", "-o", "@film.vf", "@in%04d.png", "--sound", "s=@s.wav", "--sound", "s=adpcm:@s.wav"},
     "two --sound entries are named 's'"},
    {"UnknownEventKey",
     {"make", "-o", "@film.vf", "@in%04d.png", "--sound", "s=@s.wav", "--events", "@colour.json"},
     "colour.json: an event has the unknown key \"colour\""},
    // Nesting that would exhaust the stack, numbers no double holds, and
    // values quoted in a message: one line naming the file and where.
    {"DeepEvents",
     {"make", "-o", "@film.vf", "@in%04d.png", "--sound", "s=@s.wav", "--events", "@deep.json"},
     "deep.json: line 1: nested deeper than 64 levels"},
    {"DeepEventSound",
     {"make", "-o", "@film.vf", "@in%04d.png", "--sound", "s=@s.wav", "--events", "@deep-sound.json"},
     "deep-sound.json: line 2: nested deeper than 64 levels"},
    {"EventNumberOutOfRange",
     {"make", "-o", "@film.vf", "@in%04d.png", "--sound", "s=@s.wav", "--events", "@huge-number.json"},
     "huge-number.json: line 1: event 1, \"frame\": the number 1e400 is out of range"},
    {"EventSoundNameQuotedShort",
     {"make", "-o", "@film.vf", "@in%04d.png", "--sound", "s=@s.wav", "--events", "@long-name.json"},
     "long-name.json: event 0: no --sound is named \"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx..."},
    {"SeriesWithAGap",
     {"make", "-o", "@film.vf", "@gap%04d.png"},
     "gap0002.png is missing, but the series goes on at"},
    {"SeriesWithoutTheStart",
     {"make", "-o", "@film.vf", "@in%04d.png", "--start-number", "7"},
     "has no picture"},
    {"BadFps",
     {"make", "-o", "@film.vf", "@in%04d.png", "--fps", "12,5"},
     "--fps 12,5: give frames per second"},
    {"FpsAndPeriod", {"make", "-o", "@film.vf", "@in%04d.png", "--fps", "12", "--period", "40"}, "excludes"},
    {"UnknownVerb", {"dance", "@good.vf"}, "unknown verb 'dance'"},
    {"MissingOutputOption", {"export", "@good.vf"}, "--output"},
    {"BadDepth", {"make", "-o", "@film.vf", "--depth", "3", "@in%04d.png"}, "--depth"},
    {"BadScale", {"export", "@good.vf", "-o", "@out.gif", "--scale", "0"}, "--scale"},
    // Limits: 6 x 4 pixels a frame, 3 s of soundtrack for slow.vf.
    {"FrameOverThePixelLimit",
     {"export", "@good.vf", "-o", "@out.gif", "--max-pixels", "11"},
     "6 x 4 = 24 pixels is over twice the limit of 11; raise it with --max-pixels"},
    {"ScaledFrameOverThePixelLimit",
     {"export", "@good.vf", "-o", "@out%04d.png", "--scale", "4", "--max-pixels", "100"},
     "24 x 16 = 384 pixels"},
    {"PlayOverThePixelLimit", {"play", "@good.vf", "--max-pixels", "11"}, "raise it with --max-pixels"},
    {"ThumbnailOverThePixelLimit",
     {"thumbnail", "@good.vf", "@out.png", "--max-pixels", "11"},
     "raise it with --max-pixels"},
    {"SoundtrackOverTheDurationLimit",
     {"export", "@slow.vf", "-o", "@out.wav", "--max-duration", "2"},
     "slow.vf: the sound would last 3 s, over the limit of 2 s; raise it with --max-duration"},
    {"PictureOverThePixelLimit",
     {"make", "-o", "@film.vf", "@in%04d.png", "--max-pixels", "11"},
     "in0001.png: a picture of 6 x 4"},
    {"GifScreenOverThePixelLimit",
     {"make", "-o", "@film.vf", "--gif", "@screen.gif"},
     "screen.gif: a picture of 16384 x 16384 = 268435456 pixels is over twice the limit of 89478485"},
    // Three pictures of 6 x 4: a GIF's frames count their own pixels and the screen's.
    {"GifFramesOverTheInputPixelLimit",
     {"make", "-o", "@film.vf", "--gif", "@three.gif", "--max-input-pixels", "50"},
     "three.gif: the pictures hold more than 50 pixels together; raise the limit with --max-input-pixels"},
    {"SeriesOverTheInputPixelLimit",
     {"make", "-o", "@film.vf", "@in%04d.png", "--max-input-pixels", "50"},
     "in0003.png: the pictures hold more than 50 pixels together; raise the limit with --max-input-pixels"},
    {"NegativeInputPixelLimit",
     {"make", "-o", "@film.vf", "@in%04d.png", "--max-input-pixels=-1"},
     "--max-input-pixels: give"},
    {"SoundOverTheDurationLimit",
     {"make", "-o", "@film.vf", "@in%04d.png", "--sound", "s=@three-seconds.wav", "--max-duration", "2"},
     "three-seconds.wav: the sound would last 3 s"},
    {"NegativeDurationLimit",
     {"export", "@slow.vf", "-o", "@out.wav", "--max-duration", "-1"},
     "--max-duration: give a whole number from 0 (no limit) up, not -1"},
    {"NegativePixelLimit",
     {"make", "-o", "@film.vf", "@in%04d.png", "--max-pixels=-5"},
     "--max-pixels: give"},
    {"HelpOfTheVerb",
     {"export", "@good.vf", "-o", "@out.gif", "--scale", "0"},
     "(see vornfilm export --help)"},
};

INSTANTIATE_TEST_SUITE_P(Cases, BadInput, ::testing::ValuesIn(cases),
                         [](const auto &test) { return test.param.name; });

// Over the limit and up to twice the limit, the program warns and goes on; above that it refuses,
// which the table covers with a limit of 11.
TEST_F(ProgramTest, LimitsWarnBelowTwiceAndGiveWay) {
    Make({"-o", Path("film.vf"), WriteFrames({PatternPicture(6, 4, 0, {0x123456, 0xABCDEF})})});
    struct Case {
        // The option and its value, in that order; limit[1] labels a failure with the value.
        std::vector<std::string> limit;
        std::string warning; // empty: none
    };
    // 24 pixels are over 20 but under 40, and just 2 x 12, so both only warn. A limit of 24 is
    // met, not passed, and 0 turns the limit off.
    const Case limits[] = {
        {{"--max-pixels", "20"},
         "vornfilm: warning: " + Path("film.vf") +
             ": a picture of 6 x 4 = 24 pixels is over the limit of 20 (--max-pixels)\n"},
        {{"--max-pixels", "12"}, "over the limit of 12"}, // exactly twice
        {{"--max-pixels", "24"}, ""},
        {{"--max-pixels", "0"}, ""},
    };
    for (const Case &c : limits) {
        // -y lets each round write over the out.png of the round before.
        std::vector<std::string> args = {"export", "-y", Path("film.vf"), "-o", Path("out.png")};
        args.insert(args.end(), c.limit.begin(), c.limit.end());
        const RunResult r = RunProgram(args);
        EXPECT_EQ(r.status, 0) << c.limit[1] << ": " << r.err;
        // An empty text would be found in any output, so silence has to be checked against the
        // whole of stderr.
        if (c.warning.empty())
            EXPECT_EQ(r.err, "") << c.limit[1];
        else
            EXPECT_NE(r.err.find(c.warning), std::string::npos) << c.limit[1] << ": " << r.err;
    }
}

// Memory that runs out for what a film asks is bad input too. (The address
// sanitizer reserves more address space than the limit allows.)
TEST_F(ProgramTest, OutOfMemoryIsBadInput) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "address space limits do not apply under the address sanitizer";
#else
    if (!HaveProgram("sh")) GTEST_SKIP() << "no sh";
    // 16384 x 16384 pixels claimed by a film of 2 x 2.
    Make({"-o", Path("small.vf"), WriteFrames({PatternPicture(2, 2, 0, {0x123456})})});
    std::vector<uint8_t> film = ReadBytes("small.vf");
    for (size_t at = 0; at + 8 <= film.size(); at += (Word(film, at + 4) + 3) / 4 * 4) {
        if (std::string(film.begin() + std::ptrdiff_t(at), film.begin() + std::ptrdiff_t(at) + 4) != "ZOLF")
            continue;
        // The picture's two sides are the words 20 and 24 bytes into the body. Setting the low
        // bytes to 0x00 and 0x40 turns 2 into 0x4000 = 16384, as the upper bytes are already zero.
        for (size_t side : {at + 8 + 20, at + 8 + 24})
            film[side] = 0, film[side + 1] = 0x40;
        break;
    }
    std::ofstream(Path("huge.vf"), std::ios::binary)
        .write(reinterpret_cast<const char *>(film.data()), std::streamsize(film.size()));
    // At 4 bytes a pixel the claimed picture takes 1073741824 bytes, while ulimit -v, in units of
    // 1024, allows about 614 million. sh takes the argument after its script as $0 and the rest as
    // $@, so exec puts the program in the shell's place, with the limit kept and its own exit
    // status returned. --max-pixels 0 turns off the limit that would refuse the film first.
    const RunResult r = RunCommand({"sh", "-c", "ulimit -v 600000 && exec \"$0\" \"$@\"", VORNFILM_PROGRAM,
                                    "export", Path("huge.vf"), "-o", Path("huge.png"), "--max-pixels", "0"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(Path("huge.vf") + ": out of memory"), std::string::npos) << r.err;
#endif
}

// SDL and ImageMagick are opened when play and make need them: without them
// the other commands still work, and those two say what is missing.
TEST_F(ProgramTest, MissingOptionalLibrariesAreNamed) {
    Make({"-o", Path("film.vf"), WriteFrames({PatternPicture(4, 4, 0, {0x123456, 0x654321})})});
    // More colours than 8 bits hold, so that make reduces them.
    Image many(32, 32);
    // Four pixels in a row share a green value and differ in red: pixels 0 to 3 have reds 0, 8, 16
    // and 24 over green 0. So all 1024 pixels differ, against the 256 entries of a palette.
    for (int i = 0; i < 32 * 32; ++i) {
        uint8_t *p = many.At(i % 32, i / 32);
        p[0] = uint8_t(i * 8), p[1] = uint8_t(i / 4), p[2] = uint8_t(i * 3), p[3] = 255;
    }
    const std::string manyColours = WriteFrames({many}, "many");
    const std::filesystem::path broken = Path("broken");
    std::filesystem::create_directories(broken);
    // Files that the loader finds first and cannot load.
    for (const char *name : {"libSDL2-2.0.so.0", "libMagickCore-6.Q16.so.6"})
        std::ofstream(broken / name) << "not a library";
    // The loader searches LD_LIBRARY_PATH before the system's folders, so the broken files hide
    // installed libraries. DISPLAY is given so that play is not stopped by the lack of a display
    // instead.
    const std::vector<std::string> env = {"LD_LIBRARY_PATH=" + broken.string(), "DISPLAY=:99"};
    const struct {
        std::vector<std::string> args;
        const char *says;
    } commands[] = {
        {{"play", Path("film.vf")}, "play needs SDL 2 (libSDL2-2.0.so.0)"},
        {{"make", "-y", "-o", Path("again.vf"), "--depth", "8", manyColours},
         "colour reduction needs ImageMagick's libMagickCore-6.Q16.so.6"},
    };
    for (const auto &c : commands) {
        const RunResult r = RunProgram(c.args, env);
        EXPECT_EQ(r.status, 1) << c.args[0] << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
    // Runs with the same broken libraries and must still succeed, which shows that export does not
    // depend on them.
    const RunResult exported = RunProgram({"export", Path("film.vf"), "-o", Path("f%d.png")}, env);
    EXPECT_EQ(exported.status, 0) << exported.err;
}

// Every option that takes a value and has a default says what it is.
TEST_F(ProgramTest, HelpStatesEveryDefault) {
    // The text is looked for in that option's entry alone, since options share texts such as
    // "default 1" and one could stand in for another.
    const struct {
        const char *verb, *option, *says;
    } defaults[] = {
        {"export", "--scale", "default 1"},
        {"export", "--start-number", "default 1"},
        {"export", "--jobs", "default: one for"},
        {"export", "--loop", "0 for ever (default)"},
        {"export", "--max-pixels", "default 89478485"},
        {"thumbnail", "--size", "=256"},
        {"make", "--depth", "default 8"},
        {"make", "--start-number", "default: the lowest"},
        {"make", "--max-growth", "default 4"},
        {"play", "--scale", "default: the largest"},
    };
    for (const auto &d : defaults) {
        const RunResult r = RunProgram({d.verb, "--help"});
        ASSERT_EQ(r.status, 0) << d.verb;
        // The option's entry: its line and the lines of description under it.
        const size_t at = r.out.find(std::string(d.option) + " ");
        ASSERT_NE(at, std::string::npos) << d.verb << " " << d.option;
        // Grows the entry over the following lines while they begin with 30 spaces, the indent of
        // a description. At the end of the text fewer characters are left, compare finds them
        // unequal and the loop ends.
        size_t end = r.out.find('\n', at);
        while (end != std::string::npos && r.out.compare(end + 1, 30, std::string(30, ' ')) == 0)
            end = r.out.find('\n', end + 1);
        // With no line break left, end is npos; the length is then huge and substr cuts it to the
        // rest of the text.
        const std::string entry = r.out.substr(at, end - at);
        EXPECT_NE(entry.find(d.says), std::string::npos) << d.verb << ": " << entry;
    }
}

TEST_F(ProgramTest, HelpOnEveryVerb) {
    for (const char *verb : {"info", "export", "play", "make"}) {
        const RunResult r = RunProgram({verb, "--help"});
        EXPECT_EQ(r.status, 0) << verb;
        // The verb must stand right after the program's name, as in a usage line; the bare word
        // could turn up in any sentence.
        EXPECT_NE(r.out.find(std::string("vornfilm ") + verb), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("--help"), std::string::npos) << r.out;
    }
    // Asked for without a verb, the help must name the verbs there are.
    const RunResult top = RunProgram({"--help"});
    EXPECT_EQ(top.status, 0);
    for (const char *verb : {"info", "export", "play", "make"})
        EXPECT_NE(top.out.find(verb), std::string::npos);
}

} // namespace
} // namespace vornfilm::test
