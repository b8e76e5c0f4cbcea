// vornfilm.exe under wine against the Linux program: the same films give the
// same info text and JSON, exports that decode (giflib, libspng) to the same
// pictures and delays, and `make` gives the same film file; bad input fails
// alike, in one line, leaving nothing behind; UTF-8 file names work.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <sndfile.h>

#include "formats/gif_file.hpp"
#include "formats/png_file.hpp"
#include "windows_program_fixture.hpp"

namespace vornfilm::test {
namespace {

// Gives the same command to the Linux program and to vornfilm.exe and takes the Linux result as
// the expected one. FilmParity runs info and export on each film of this table, while MakeParity
// and the sound and GIF tests go the other way and compare the films made byte for byte. Exported
// pictures are decoded before they are compared, as equal pictures may be packed differently. The
// later tests cover refusals, replaced outputs and devices, with the scratch folder's file list as
// evidence. Some of them pick films[0] and films[5] by position, so the table's order matters.
const TestFilm films[] = {
    {"Depth8DoubledBoth", 8, 24, 16, 5, 2, 2, {true, RateForm::PerSecond, 10, 1}, 40, false},
    {"Depth1OddWidth", 1, 17, 9, 3, 0, 0, {true, RateForm::Hundredths, 7, 1}, 2, false},
    {"Depth4Ratio", 4, 13, 11, 4, 2, 0, {true, RateForm::Ratio, 3, 40}, 16, false},
    {"Depth16", 16, 20, 10, 3, 0, 2, {true, RateForm::PerSecond, 12, 1}, 200, false},
    {"Depth32NoRate", 32, 9, 7, 3, 0, 0, {false, RateForm::PerSecond, 8, 1}, 63, false},
    {"Depth8Soundtrack", 8, 12, 12, 6, 0, 0, {true, RateForm::PerSecond, 25, 1}, 256, true},
};

class FilmParity : public WindowsProgramTest, public ::testing::WithParamInterface<TestFilm> {
  protected:
    void SetUp() override {
        WindowsProgramTest::SetUp();
        // Neither program makes this film: the test writes it once and both read the same file, so
        // a difference in their output cannot come from the input.
        film_ = WriteBytes("film.vf", WriteTestFilm(GetParam()));
    }
    std::string film_;
};

TEST_P(FilmParity, InfoTextAndJsonAreTheLinuxProgramsOwn) {
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"info", film_}, std::vector<std::string>{"info", film_, "--json"}}) {
        const RunResult linux = RunProgram(args), windows = RunWindows(args);
        // The Linux run is asserted because its output is the reference; without it the
        // comparisons below mean nothing. The last argument in the message tells the two forms
        // apart: the film's path for text, --json for JSON.
        ASSERT_EQ(linux.status, 0) << linux.err;
        EXPECT_EQ(windows.status, 0) << windows.err;
        EXPECT_EQ(windows.out, linux.out) << args.back();
    }
}

TEST_P(FilmParity, GifExportShowsTheSameFramesForTheSameTimes) {
    const RunResult linux = RunProgram({"export", film_, "-o", Path("linux.gif"), "--scale", "2"});
    const RunResult windows = RunWindows({"export", film_, "-o", Path("windows.gif"), "--scale", "2"});
    ASSERT_EQ(linux.status, 0) << linux.err;
    ASSERT_EQ(windows.status, 0) << windows.err;
    const cli::GifAnimation want = cli::ReadGif(Path("linux.gif")), got = cli::ReadGif(Path("windows.gif"));
    // The frame counts must agree before the loop, which indexes both animations by the
    // reference's count. Delays are compared as a whole list, so one wrong frame time is enough to
    // fail.
    ASSERT_EQ(got.frames.size(), want.frames.size());
    EXPECT_EQ(got.delays, want.delays);
    for (size_t i = 0; i < want.frames.size(); ++i)
        EXPECT_TRUE(SamePicture(want.frames[i], got.frames[i])) << "frame " << i;
}

TEST_P(FilmParity, PngSeriesHasTheSameNamesAndPictures) {
    // Frame 0 is left out while the numbering starts at 0, so file number and frame number differ
    // by one: a film of 5 frames gives 000 to 003, showing frames 1 to 4. A program that mixed the
    // two up would be caught.
    const std::vector<std::string> options = {"--frames", "1-", "--start-number", "0", "--scale", "3"};
    std::vector<std::string> args = {"export", film_, "-o", Path("linux%03d.png")};
    args.insert(args.end(), options.begin(), options.end());
    const RunResult linux = RunProgram(args);
    // Element 3 is the value after -o. Only that changes between the two runs, which keeps the
    // options the same.
    args[3] = Path("windows%03d.png");
    const RunResult windows = RunWindows(args);
    ASSERT_EQ(linux.status, 0) << linux.err;
    ASSERT_EQ(windows.status, 0) << windows.err;
    for (int n = 0; n < GetParam().frames - 1; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "%03d.png", n);
        EXPECT_TRUE(SamePicture(cli::ReadPng(Path(std::string("linux") + name)),
                                cli::ReadPng(Path(std::string("windows") + name))))
            << name;
    }
    // The loop above would not notice files beyond the expected ones, so the Windows outputs are
    // counted as well.
    std::vector<std::string> names = Files();
    EXPECT_EQ(std::count_if(names.begin(), names.end(),
                            [](const std::string &n) { return n.rfind("windows", 0) == 0; }),
              GetParam().frames - 1);
}

// Clear pixels of any colour count as one.
Image Canonical(Image image) {
    // A clear pixel can carry any RGB value without a viewer showing it. Setting all four bytes to
    // 0 lets SamePicture() compare what is seen; pixels with any other alpha stay as they are.
    for (size_t i = 0; i < image.rgba.size(); i += 4)
        if (image.rgba[i + 3] == 0) std::fill_n(&image.rgba[i], 4, uint8_t(0));
    return image;
}

TEST_P(FilmParity, TransparentExportsClearTheSamePixels) {
    // Only films of up to 8 bits are expected to export with --transparent. For the 16 and 32-bit
    // ones both programs must end with status 1, and the test stops there.
    const bool palette = GetParam().bits <= 8;
    const RunResult linux = RunProgram({"export", film_, "-o", Path("linux.gif"), "--transparent"});
    const RunResult windows = RunWindows({"export", film_, "-o", Path("windows.gif"), "--transparent"});
    ASSERT_EQ(linux.status, palette ? 0 : 1) << linux.err;
    ASSERT_EQ(windows.status, linux.status) << windows.err;
    if (!palette) return;
    const cli::GifAnimation want = cli::ReadGif(Path("linux.gif")), got = cli::ReadGif(Path("windows.gif"));
    ASSERT_EQ(got.frames.size(), want.frames.size());
    // Two exports that both ignored --transparent would still match each other. Counting the
    // reference's pixels with alpha 0, at byte offsets 3, 7, 11 and so on, shows that there was
    // something to clear.
    size_t clear = 0;
    for (size_t i = 0; i < want.frames.size(); ++i) {
        EXPECT_TRUE(SamePicture(Canonical(want.frames[i]), Canonical(got.frames[i]))) << "frame " << i;
        for (size_t p = 3; p < want.frames[i].rgba.size(); p += 4)
            clear += want.frames[i].rgba[p] == 0;
    }
    EXPECT_GT(clear, 0u) << "the film has see-through pixels";
    ASSERT_EQ(RunProgram({"export", film_, "-o", Path("linux%03d.png"), "--transparent"}).status, 0);
    ASSERT_EQ(RunWindows({"export", film_, "-o", Path("windows%03d.png"), "--transparent"}).status, 0);
    // No --start-number is given here, so the files count from 001 up to the number of frames.
    for (int n = 1; n <= GetParam().frames; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "%03d.png", n);
        EXPECT_TRUE(SamePicture(Canonical(cli::ReadPng(Path(std::string("linux") + name))),
                                Canonical(cli::ReadPng(Path(std::string("windows") + name)))))
            << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Films, FilmParity, ::testing::ValuesIn(films),
                         [](const auto &test) { return test.param.name; });

// A WAV file of 8-bit unsigned samples, which the writer helpers do not make.
std::vector<uint8_t> EightBitWav(uint32_t rate, const std::vector<uint8_t> &samples) {
    std::vector<uint8_t> out;
    auto text = [&](const char *t) {
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(t[i]));
    };
    // Writes the lowest byte first, as RIFF wants it: a rate of 11025 (0x2B11) in 4 bytes becomes
    // 11 2B 00 00.
    auto number = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    };
    // The RIFF size leaves out its own 8 bytes of the 44-byte header, hence 36 plus the samples:
    // 936 for 900 of them. With one channel of one byte, the byte rate equals the sample rate and
    // a block is 1 byte.
    text("RIFF"), number(uint32_t(36 + samples.size()), 4), text("WAVE"), text("fmt "), number(16, 4);
    number(1, 2), number(1, 2), number(rate, 4), number(rate, 4), number(1, 2),
        number(8, 2); // PCM, mono, 8-bit
    text("data"), number(uint32_t(samples.size()), 4);
    for (uint8_t b : samples)
        out.push_back(b);
    return out;
}

// The number of colours should suit the depth, as in the cases below where depth 1 gets 2 and
// depth 4 at most 16. It also may not exceed the 16 entries of the test's palette.
struct MakeCase {
    std::string name;
    int depth;
    std::string doubled;
    int colours; // in the pictures
    bool gif;    // the frames from an animated GIF instead of PNG files
};

class MakeParity : public WindowsProgramTest, public ::testing::WithParamInterface<MakeCase> {};

TEST_P(MakeParity, SameInputsMakeTheSameFilm) {
    const MakeCase &c = GetParam();
    static const uint32_t palette[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0x202020, 0x808080,
                                       0xFFFFFF, 0x00FFFF, 0x102030, 0xF0E0D0, 0x7F007F, 0x3366CC,
                                       0x993300, 0x66FF99, 0xCC00CC, 0x000001};
    std::vector<uint32_t> colours(palette, palette + c.colours);
    std::vector<Image> pictures;
    for (int f = 0; f < 5; ++f)
        pictures.push_back(PatternPicture(21, 13, f, colours));
    std::vector<std::string> args = {"make", "--depth", std::to_string(c.depth)};
    if (c.gif) {
        cli::GifWriter gif(Path("in.gif"), pictures[0].width, pictures[0].height, true);
        // Each frame gets a longer delay than the one before, 3 to 7 hundredths of a second, so
        // both programs have to deal with the same uneven timing. The PNG cases take a fixed 15
        // frames a second instead.
        for (size_t f = 0; f < pictures.size(); ++f)
            gif.AddFrame(pictures[f], int(3 + f));
        gif.Finish();
        args.insert(args.end(), {"--gif", Path("in.gif")});
    } else {
        args.insert(args.end(), {WriteFrames(pictures), "--fps", "15"});
    }
    if (!c.doubled.empty()) args.insert(args.end(), {"--double", c.doubled});
    Audio stereo{22050, 2, {}};
    // The ramp runs past 32767 and wraps in the cast: at i = 1999 it is 73963 - 30000 + 4000 =
    // 47963, stored as -17573. Such jumps are harder on an encoder than a smooth tone. The 2000
    // values are 1000 left and right pairs.
    for (int i = 0; i < 2000; ++i)
        stereo.samples.push_back(int16_t(i * 37 - 30000 + (i % 7) * 1000));
    Audio mono{16000, 1, std::vector<int16_t>(stereo.samples.begin(), stereo.samples.begin() + 1500)};
    std::vector<uint8_t> bytes;
    for (int i = 0; i < 900; ++i)
        bytes.push_back(uint8_t(i * 7));
    // The prefix before a path picks the sound's encoding, so one film holds plain, VIDC and ADPCM
    // sounds, with eight.wav used both as ADPCM and as it is. The events differ in pan, volume,
    // rate and duration, and the last one names its sound by number.
    args.insert(args.end(), {"--sound", "pcm=" + WriteSound("stereo.wav", stereo), "--sound",
                             "vidc=vidc:" + WriteSound("mono.wav", mono), "--sound",
                             "adpcm=adpcm:" + WriteBytes("eight.wav", EightBitWav(11025, bytes)), "--sound",
                             "bytes=" + Path("eight.wav"), "--events",
                             WriteText("events.json", R"([{"frame": 0, "sound": "pcm"},
                                 {"frame": 2, "sound": "vidc", "pan": -60, "volume": 90},
                                 {"frame": 3, "sound": "adpcm", "rate": 8000, "duration": 4},
                                 {"frame": 4, "sound": 3}])")});
    // Both lists share the input files and options; only the output differs, put in right after
    // the verb.
    std::vector<std::string> linuxArgs = args, windowsArgs = args;
    linuxArgs.insert(linuxArgs.begin() + 1, {"-o", Path("linux.vf")});
    windowsArgs.insert(windowsArgs.begin() + 1, {"-o", Path("windows.vf")});
    const RunResult linux = RunProgram(linuxArgs), windows = RunWindows(windowsArgs);
    ASSERT_EQ(linux.status, 0) << linux.err;
    ASSERT_EQ(windows.status, 0) << windows.err;
    const std::vector<uint8_t> want = ReadBytes("linux.vf"), got = ReadBytes("windows.vf");
    // Two empty reads would compare equal, so the reference must have content before the films are
    // compared.
    ASSERT_FALSE(want.empty());
    EXPECT_TRUE(want == got) << "the films differ (" << want.size() << " and " << got.size() << " bytes)";
    // And the Windows program reads its own film back as Linux reads Linux's.
    EXPECT_EQ(RunWindows({"info", Path("windows.vf"), "--json"}).out,
              RunProgram({"info", Path("linux.vf"), "--json"}).out);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, MakeParity,
    ::testing::Values(MakeCase{"Png8", 8, "", 16, false}, MakeCase{"Png4DoubledX", 4, "x", 16, false},
                      MakeCase{"Png1DoubledXY", 1, "xy", 2, false}, MakeCase{"Png16", 16, "y", 7, false},
                      MakeCase{"Png32", 32, "", 16, false}, MakeCase{"Gif8", 8, "", 12, true},
                      MakeCase{"Gif4", 4, "xy", 5, true}),
    [](const auto &test) { return test.param.name; });

// WAV files of every sample format mmio's reader takes, written by
// libsndfile (the Linux reader), with a tone past full scale so that
// clipping and the top bits of wide samples both show; three channels mix
// down to one on both sides.
TEST_F(WindowsProgramTest, SoundsOfEverySampleFormatMakeTheSameFilm) {
    // Covers integer samples of 8 to 32 bits and both float widths, with one, two and three
    // channels. The name goes into the file names and the trace, which shows the kind that failed.
    const struct {
        const char *name;
        int format;
        int channels;
    } kinds[] = {{"u8", SF_FORMAT_PCM_U8, 1},   {"s16", SF_FORMAT_PCM_16, 2}, {"s24", SF_FORMAT_PCM_24, 1},
                 {"s32", SF_FORMAT_PCM_32, 2},  {"f32", SF_FORMAT_FLOAT, 1},  {"f64", SF_FORMAT_DOUBLE, 2},
                 {"s16x3", SF_FORMAT_PCM_16, 3}};
    const std::string frames =
        WriteFrames({PatternPicture(4, 4, 0, {0x112233}), PatternPicture(4, 4, 1, {0x445566})});
    for (const auto &kind : kinds) {
        SCOPED_TRACE(kind.name);
        const std::string wav = Path(std::string(kind.name) + ".wav");
        SF_INFO info{};
        info.samplerate = 11025;
        info.channels = kind.channels;
        // For writing, libsndfile takes rate, channels and format from info, so all three must be
        // set before sf_open().
        info.format = SF_FORMAT_WAV | kind.format;
        SNDFILE *file = sf_open(wav.c_str(), SFM_WRITE, &info);
        ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
        const bool integer = kind.format != SF_FORMAT_FLOAT && kind.format != SF_FORMAT_DOUBLE;
        // Normalising maps a double of 1.0 to full scale in the integer formats, and clipping
        // makes libsndfile limit values beyond it instead of letting them wrap round.
        sf_command(file, SFC_SET_NORM_DOUBLE, nullptr, SF_TRUE);
        sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
        std::vector<double> samples;
        for (int i = 0; i < 700; ++i)
            for (int c = 0; c < kind.channels; ++c) {
                // The tone fades from 1.3 to nothing, shifted by channel so that the channels
                // differ. At i = 22 in channel 0 it is about 1.26: the float files keep that, so
                // the programs must clip it themselves, while the integer files get 32767/32768.
                const double v = 1.3 * std::sin(i * 0.07 + c) * (1.0 - i / 700.0);
                samples.push_back(integer ? std::clamp(v, -1.0, 32767.0 / 32768) : v);
            }
        // The count is in sample frames, not single values: 700 frames of three channels are 2100
        // doubles.
        ASSERT_EQ(sf_writef_double(file, samples.data(), 700), 700);
        // Closing finishes the WAV header and writes out what is buffered, so it has to come
        // before either program opens the file.
        sf_close(file);
        // Each file goes in twice, as it is and as ADPCM, so the converted samples are checked
        // both directly and as input to the encoder.
        const std::vector<std::string> args = {frames, "--sound", "s=" + wav, "--sound", "v=adpcm:" + wav};
        std::vector<std::string> linuxArgs = {"make", "-o", Path(std::string(kind.name) + "-linux.vf")},
                                 windowsArgs = {"make", "-o", Path(std::string(kind.name) + "-windows.vf")};
        linuxArgs.insert(linuxArgs.end(), args.begin(), args.end());
        windowsArgs.insert(windowsArgs.end(), args.begin(), args.end());
        const RunResult linux = RunProgram(linuxArgs), windows = RunWindows(windowsArgs);
        ASSERT_EQ(linux.status, 0) << linux.err;
        ASSERT_EQ(windows.status, 0) << windows.err;
        // Whatever the programs say about a sound on stderr must match too, even when both
        // succeed.
        EXPECT_EQ(windows.err, linux.err);
        EXPECT_TRUE(ReadBytes(std::string(kind.name) + "-linux.vf") ==
                    ReadBytes(std::string(kind.name) + "-windows.vf"));
    }
}

// A GIF as other tools write them: frames smaller than the screen and placed,
// transparent pixels, and each disposal method, composed as a viewer shows it.
TEST_F(WindowsProgramTest, MakeComposesGifFramesAsTheLinuxProgramDoes) {
    if (!HaveProgram("convert")) GTEST_SKIP() << "needs imagemagick's convert";
    // convert's -dispose applies to the images read after it: blue gets "none", lime "background",
    // the clear one with a yellow dot "previous" and white "none". Each offset keeps its frame
    // inside the 12 x 8 canvas; white, for one, covers columns 9 and 10.
    const RunResult made =
        RunCommand({"convert",  "-size",      "12x8",    "xc:red",   "-dispose",      "none",      "(",
                    "-size",    "5x3",        "xc:blue", "-set",     "page",          "+2+1",      ")",
                    "-dispose", "background", "(",       "-size",    "4x4",           "xc:lime",   "-set",
                    "page",     "+6+3",       ")",       "-dispose", "previous",      "(",         "-size",
                    "3x3",      "xc:none",    "-fill",   "yellow",   "-draw",         "point 1,1", "-set",
                    "page",     "+1+4",       ")",       "-dispose", "none",          "(",         "-size",
                    "2x2",      "xc:white",   "-set",    "page",     "+9+0",          ")",         "-set",
                    "delay",    "6",          "-loop",   "0",        Path("tool.gif")});
    ASSERT_EQ(made.status, 0) << made.err;
    const RunResult linux =
        RunProgram({"make", "-o", Path("linux.vf"), "--gif", Path("tool.gif"), "--depth", "8"});
    const RunResult windows =
        RunWindows({"make", "-o", Path("windows.vf"), "--gif", Path("tool.gif"), "--depth", "8"});
    ASSERT_EQ(linux.status, 0) << linux.err;
    ASSERT_EQ(windows.status, 0) << windows.err;
    // Equal films mean equal composition: a disposal or a clear pixel handled differently would
    // change a frame's pixels.
    EXPECT_TRUE(ReadBytes("linux.vf") == ReadBytes("windows.vf"));
}

TEST_F(WindowsProgramTest, Utf8FileNamesWorkThroughEveryVerb) {
    // The steps form a chain in which each one reads what the one before wrote: film to PNG
    // series, series to a new film, that film to GIF. Each status is therefore asserted.
    const std::string film = WriteBytes("fïlm-名前.vf", WriteTestFilm(films[0]));
    const RunResult info = RunWindows({"info", film, "--json"});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.out, RunProgram({"info", film, "--json"}).out);
    const RunResult exported =
        RunWindows({"export", film, "-o", Path("ëxport-名%02d.png"), "--frames", "0-1"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    // The message must repeat both paths byte for byte, which shows that the names survive on
    // their way out through stdout as well as on their way in.
    EXPECT_EQ(exported.out, film + ": 2 frames (0-1) to " + Path("ëxport-名%02d.png") + "\n");
    const RunResult made = RunWindows({"make", "-o", Path("mäde-名.vf"), Path("ëxport-名%02d.png")});
    ASSERT_EQ(made.status, 0) << made.err;
    const RunResult gif = RunWindows({"export", Path("mäde-名.vf"), "-o", Path("gïf-名.gif")});
    ASSERT_EQ(gif.status, 0) << gif.err;
    // The names are looked up from the Linux side as UTF-8 bytes. A name mangled in conversion
    // would still let vornfilm.exe find its own file again, but not pass here.
    const std::vector<std::string> names = Files();
    for (const char *name : {"ëxport-名01.png", "ëxport-名02.png", "mäde-名.vf", "gïf-名.gif"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
    // Numbering starts at 01, so file 02 is the second picture and belongs to the animation's
    // frame with index 1.
    const cli::GifAnimation animation = cli::ReadGif(Path("gïf-名.gif"));
    ASSERT_EQ(animation.frames.size(), 2u);
    EXPECT_TRUE(SamePicture(cli::ReadPng(Path("ëxport-名02.png")), animation.frames[1]));
}

// Arguments with "@" are completed in the test body, because the cases are built before there is a
// scratch folder to name.
struct BadCase {
    std::string name;
    std::vector<std::string> args; // "@" stands for the scratch folder
};

class BadInput : public WindowsProgramTest, public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadInput, FailsInOneLineAsLinuxDoesLeavingNothing) {
    const std::vector<uint8_t> good = WriteTestFilm(films[0]);
    WriteBytes("good.vf", good);
    // Half of a valid film begins like a good one, so the error is met only once reading is under
    // way; text.vf is wrong from its first byte.
    WriteBytes("truncated.vf",
               std::vector<uint8_t>(good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2)));
    WriteText("text.vf", "this is not a film\n");
    WriteText("notpicture.png", "not a PNG either\n");
    WriteText("notsound.wav", "RIFF, but no\n");
    WriteFrames({PatternPicture(4, 4, 0, {0xFF0000, 0x0000FF})});
    // The list is taken after all the inputs are written, so that any name added or missing later
    // is the programs' doing.
    const std::vector<std::string> before = Files();
    std::vector<std::string> args;
    for (const std::string &arg : GetParam().args)
        args.push_back(arg[0] == '@' ? Path(arg.substr(1)) : arg);
    const RunResult linux = RunProgram(args), windows = RunWindows(args);
    EXPECT_EQ(linux.status, 1) << linux.err;
    EXPECT_EQ(windows.status, 1) << windows.err;
    // Exactly one newline means one line of error and no more, and it has to begin with "vornfilm:
    // ". The wording itself is not compared with the Linux program's.
    EXPECT_EQ(std::count(windows.err.begin(), windows.err.end(), '\n'), 1) << windows.err;
    EXPECT_EQ(windows.err.rfind("vornfilm: ", 0), 0u) << windows.err;
    EXPECT_EQ(Files(), before) << "something was left behind";
}

// films[0] has 5 frames, numbered 0 to 4, which puts 3-99 out of range although it starts inside.
// "@none/" names a folder that is not created, and in0001.png is the picture written by
// WriteFrames().
INSTANTIATE_TEST_SUITE_P(
    Cases, BadInput,
    ::testing::Values(
        BadCase{"InfoMissingFile", {"info", "@missing.vf"}}, BadCase{"InfoNotAFilm", {"info", "@text.vf"}},
        BadCase{"ExportTruncatedFilm", {"export", "@truncated.vf", "-o", "@out.gif"}},
        BadCase{"ExportNotAFilm", {"export", "@text.vf", "-o", "@out%02d.png"}},
        BadCase{"ExportIntoMissingFolder", {"export", "@good.vf", "-o", "@none/out.gif"}},
        BadCase{"ExportPngIntoMissingFolder", {"export", "@good.vf", "-o", "@none/f%02d.png"}},
        BadCase{"ExportFramesOutOfRange", {"export", "@good.vf", "-o", "@out.gif", "--frames", "3-99"}},
        BadCase{"MakeFromNotAPicture", {"make", "-o", "@out.vf", "@notpicture.png"}},
        BadCase{"MakeFromNotAGif", {"make", "-o", "@out.vf", "--gif", "@notpicture.png"}},
        BadCase{"MakeWithNotASound", {"make", "-o", "@out.vf", "@in0001.png", "--sound", "a=@notsound.wav"}},
        BadCase{"MakeIntoMissingFolder", {"make", "-o", "@none/out.vf", "@in0001.png"}},
        BadCase{"ExportOverAFileWithoutY", {"export", "@good.vf", "-o", "@in0001.png", "--frames", "0"}},
        BadCase{"MakeOverItsOwnInput", {"make", "-y", "-o", "@in0001.png", "@in0001.png"}},
        BadCase{"MakeOverAFileWithN", {"make", "-n", "-o", "@text.vf", "@in0001.png"}},
        BadCase{"UnknownVerb", {"show", "@good.vf"}}),
    [](const auto &test) { return test.param.name; });

// -y replaces an output that exists (renamed over it), as on Linux.
TEST_F(WindowsProgramTest, YesReplacesAnExistingOutput) {
    WriteBytes("good.vf", WriteTestFilm(films[0]));
    // The old content is no GIF, so decoding the file afterwards can succeed only if the export
    // took its place.
    WriteText("old.gif", "old");
    const RunResult r = RunWindows({"export", Path("good.vf"), "-o", Path("old.gif"), "-y"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(cli::ReadGif(Path("old.gif")).frames.size(), size_t(films[0].frames));
    // The exact list also shows that no temporary file outlives the rename.
    EXPECT_EQ(Files(), (std::vector<std::string>{"good.vf", "old.gif"}));
}

// A device is written straight to: no temporary file beside it, nothing
// renamed over it, and no -y needed, as writing it replaces nothing.
TEST_F(WindowsProgramTest, DevicesAreWrittenStraightTo) {
    WriteBytes("good.vf", WriteTestFilm(films[0]));
    const std::string frames = WriteFrames({PatternPicture(4, 4, 0, {0xFF0000, 0x0000FF})});
    // Windows takes NUL as the device in any case, in any folder and with an extension. Adding
    // ".gif" for the export gives it the picture type and keeps the device: "nul" in the scratch
    // folder becomes "nul.gif" there.
    for (const std::string &device : {std::string("NUL"), Path("nul"), Path("NUL.gif")}) {
        const RunResult made = RunWindows({"make", "-o", device, frames});
        EXPECT_EQ(made.status, 0) << device << ": " << made.err;
        const RunResult exported = RunWindows({"export", Path("good.vf"), "-o", device + ".gif"});
        EXPECT_EQ(exported.status, 0) << device << ": " << exported.err;
    }
    // On the Linux side an ordinary file called nul would be visible in the folder, so only the
    // film and the input pictures may be listed.
    for (const std::string &file : Files())
        EXPECT_TRUE(file == "good.vf" || file.starts_with("in")) << file;
}

// Sound outputs are the Linux program's: vornfilm.exe says so, before it
// reads or writes anything.
TEST_F(WindowsProgramTest, SoundExportsAreRefusedWithAReason) {
    // films[5] is the one with a soundtrack, so the refusal cannot be put down to a film without
    // sound.
    WriteBytes("good.vf", WriteTestFilm(films[5]));
    for (const char *out : {"sound.wav", "film.mp4", "film.webm"}) {
        const RunResult r = RunWindows({"export", Path("good.vf"), "-o", Path(out)});
        EXPECT_EQ(r.status, 1) << out;
        EXPECT_NE(r.err.find("exports pictures only (PNG and GIF)"), std::string::npos) << r.err;
    }
    // The film alone is left: a refused export has not even begun its output file.
    EXPECT_EQ(Files(), std::vector<std::string>{"good.vf"});
}

// Resampling is not built into vornfilm.exe: --rate other than a sound's own
// rate is refused; its own rate is accepted.
TEST_F(WindowsProgramTest, MakeRefusesToResample) {
    const std::string frames = WriteFrames({PatternPicture(4, 4, 0, {0xFF0000, 0x0000FF})});
    // 100 equal samples are enough, as only the rate decides the outcome: asking for 11025 from a
    // sound of 22050 would need resampling, and 22050 would not.
    const std::string wav = WriteSound("s.wav", Audio{22050, 1, std::vector<int16_t>(100, 1000)});
    const RunResult other =
        RunWindows({"make", "-o", Path("a.vf"), frames, "--sound", "s=" + wav, "--rate", "11025"});
    EXPECT_EQ(other.status, 1);
    EXPECT_NE(other.err.find("does not resample"), std::string::npos) << other.err;
    const RunResult same =
        RunWindows({"make", "-o", Path("b.vf"), frames, "--sound", "s=" + wav, "--rate", "22050"});
    EXPECT_EQ(same.status, 0) << same.err;
    const RunResult linux =
        RunProgram({"make", "-o", Path("c.vf"), frames, "--sound", "s=" + wav, "--rate", "22050"});
    ASSERT_EQ(linux.status, 0) << linux.err;
    // Accepting the rate is not enough: giving it must lead to the same bytes as on Linux.
    EXPECT_TRUE(ReadBytes("b.vf") == ReadBytes("c.vf"));
}

} // namespace
} // namespace vornfilm::test
