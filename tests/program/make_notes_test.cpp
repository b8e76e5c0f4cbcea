// What make cannot keep it says, a note each on stderr: colours reduced, two
// channels mixed into one, a GIF's count of plays.
#include "formats/gif_file.hpp"
#include "support/program_fixture.hpp"

namespace vornfilm::test {
namespace {

// 32 x 32 pixels of as many colours.
Image ManyColours() {
    Image many(32, 32);
    for (int i = 0; i < 32 * 32; ++i) {
        uint8_t *p = many.At(i % 32, i / 32);
        // The first two bytes alone keep the 1024 colours apart: i * 8 repeats only after 32
        // pixels, and by then i / 4 has grown by 8. Pixel 5 starts 40, 1 and pixel 37 starts 40,
        // 9. The last pixel gives 1023 / 4 = 255, which still fits a byte.
        p[0] = uint8_t(i * 8), p[1] = uint8_t(i / 4), p[2] = uint8_t(i * 3), p[3] = 255;
    }
    return many;
}

class MakeNotes : public ProgramTest {
  protected:
    // Returns the full path, ready to be an argument of make, once Finish has been called.
    std::string WriteGif(const std::string &name, int plays) {
        cli::GifWriter gif(Path(name), 4, 4, plays);
        for (int f = 0; f < 2; ++f)
            gif.AddFrame(PatternPicture(4, 4, f, {0xFF0000, 0x00FF00}), 10);
        gif.Finish();
        return Path(name);
    }
};

TEST_F(MakeNotes, MakeSaysWhatItCannotKeep) {
    const std::string many = WriteFrames({ManyColours()}, "many");
    const std::string few = WriteFrames({PatternPicture(4, 4, 0, {0x123456, 0x654321})}, "few");
    // 200 samples in two channels last as long as 100 in one, so the two sounds differ in their
    // channels only.
    const std::string stereo = WriteSound("stereo.wav", Audio{8000, 2, std::vector<int16_t>(200, 1000)});
    const std::string mono = WriteSound("mono.wav", Audio{8000, 1, std::vector<int16_t>(100, 1000)});
    struct Case {
        std::vector<std::string> args;
        std::string note; // empty: no note at all
    };
    // A note need only occur somewhere in stderr, so the first one stops before the PSNR figure.
    // Each kind of note has a counterpart that must stay silent, such as two colours at depth 8.
    const std::vector<Case> cases = {
        {{"--depth", "8", many}, "note: the pictures' 1024 colours are reduced to 256 for --depth 8 (PSNR "},
        {{"--depth", "4", many}, "colours are reduced to 16 for --depth 4"},
        {{"--depth", "8", few}, ""},
        {{"--depth", "32", many}, ""},
        {{few, "--sound", "s=vidc:" + stereo},
         "note: " + stereo + ": a vidc sound has one channel, so its 2 are mixed to one"},
        {{few, "--sound", "s=adpcm:" + stereo}, "a adpcm sound has one channel"},
        {{few, "--sound", "s=" + stereo}, ""},
        {{few, "--sound", "s=vidc:" + mono}, ""},
        {{"--gif", WriteGif("once.gif", 1)},
         "once.gif plays once; a film plays in a loop until it is stopped"},
        {{"--gif", WriteGif("thrice.gif", 3)}, "thrice.gif plays 3 times;"},
        {{"--gif", WriteGif("ever.gif", 0)}, ""},
    };
    for (const Case &c : cases) {
        // The cases share one out.vf, which make refuses to replace without -y.
        std::vector<std::string> args = {"make", "-y", "-o", Path("out.vf")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = RunProgram(args);
        EXPECT_EQ(r.status, 0) << r.err;
        // With no note expected, the search is for the bare prefix, so that a note on another
        // subject fails too.
        if (c.note.empty())
            EXPECT_EQ(r.err.find("note:"), std::string::npos)
                << c.args[0] << " " << c.args.back() << ": " << r.err;
        else
            EXPECT_NE(r.err.find(c.note), std::string::npos) << c.note << " in: " << r.err;
    }
}

} // namespace
} // namespace vornfilm::test
