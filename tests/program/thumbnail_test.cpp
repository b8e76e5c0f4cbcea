// vornfilm thumbnail: frame 0 shrunk by area to fit the size asked for.
#include <gtest/gtest.h>

#include "formats/png_file.hpp"
#include "support/program_fixture.hpp"

namespace vornfilm::test {
namespace {

// Makes a small two-frame film, runs the thumbnail command on it and reads the PNG back to check
// its size and pixels. The expected pixels come from exporting frame 0 of the same film, or from a
// plain colour that averaging cannot change. Commands pass data through files in the fixture's
// directory, so the film must be made before it is exported or shrunk.
class Thumbnail : public ProgramTest {
  protected:
    std::string MakeFilm(int width, int height, const std::vector<uint32_t> &colours) {
        const std::string frames = WriteFrames(
            {PatternPicture(width, height, 0, colours), PatternPicture(width, height, 1, colours)});
        Make({"-y", "-o", Path("in.film"), "--depth", "32", frames});
        // The path is the same on each call, so a second film replaces the first; a test must
        // finish with one before making the next.
        return Path("in.film");
    }
};

const std::vector<uint32_t> colours = {0xff0000, 0x00ff00, 0x0000ff, 0xffffff, 0x123456, 0x000000, 0x808080};

TEST_F(Thumbnail, HalvedFilmIsTheMeanOfEachTwoByTwoBlock) {
    const std::string film = MakeFilm(24, 12, colours);
    ASSERT_EQ(RunProgram({"export", film, "-o", Path("frame0.png"), "--frames", "0"}).status, 0);
    const Image frame = cli::ReadPng(Path("frame0.png"));
    const RunResult r = RunProgram({"thumbnail", film, Path("thumb.png"), "--size", "12"});
    ASSERT_EQ(r.status, 0) << r.err;
    const Image thumb = cli::ReadPng(Path("thumb.png"));
    ASSERT_EQ(thumb.width, 12);
    ASSERT_EQ(thumb.height, 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 12; ++x)
            for (int c = 0; c < 3; ++c) {
                // Thumbnail pixel (x, y) covers film pixels 2x to 2x+1 across and 2y to 2y+1 down.
                // The 0.5 tolerance leaves room for rounding the mean to a whole byte.
                const int sum = frame.At(2 * x, 2 * y)[c] + frame.At(2 * x + 1, 2 * y)[c] +
                                frame.At(2 * x, 2 * y + 1)[c] + frame.At(2 * x + 1, 2 * y + 1)[c];
                ASSERT_NEAR(thumb.At(x, y)[c], sum / 4.0, 0.5) << x << "," << y << " channel " << c;
            }
}

TEST_F(Thumbnail, SizesKeepTheShapeAndNeverEnlarge) {
    struct Case {
        int width, height, size, wantWidth, wantHeight;
    };
    // The longer side becomes the size and the other is rounded: 30x20 at 7 gives 20 * 7 / 30 =
    // 4.67, so 5. For 40x1 at 8 the height would be 0.2, but it must stay at least 1.
    const Case cases[] = {{30, 20, 7, 7, 5},
                          {20, 30, 10, 7, 10},
                          {16, 10, 256, 16, 10},
                          {16, 10, 16, 16, 10},
                          {40, 1, 8, 8, 1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " at " +
                     std::to_string(c.size));
        const std::string film = MakeFilm(c.width, c.height, {0x2040c0});
        const RunResult r =
            RunProgram({"thumbnail", "-y", film, Path("thumb.png"), "--size", std::to_string(c.size)});
        ASSERT_EQ(r.status, 0) << r.err;
        const Image thumb = cli::ReadPng(Path("thumb.png"));
        EXPECT_EQ(thumb.width, c.wantWidth);
        EXPECT_EQ(thumb.height, c.wantHeight);
        // Weights sum to one: a plain colour stays that colour.
        for (size_t i = 0; i < thumb.rgba.size(); i += 4)
            ASSERT_EQ(thumb.rgba[i] << 16 | thumb.rgba[i + 1] << 8 | thumb.rgba[i + 2], 0x2040c0) << i / 4;
    }
}

TEST_F(Thumbnail, SmallFilmGivesFrameZeroAsItIs) {
    const std::string film = MakeFilm(9, 7, colours);
    ASSERT_EQ(RunProgram({"export", film, "-o", Path("frame0.png"), "--frames", "0"}).status, 0);
    // Without --size the default applies, and a 9x7 film must already fit within it.
    ASSERT_EQ(RunProgram({"thumbnail", film, Path("thumb.png")}).status, 0);
    EXPECT_TRUE(SamePicture(cli::ReadPng(Path("frame0.png")), cli::ReadPng(Path("thumb.png"))));
}

TEST_F(Thumbnail, RefusalsSayWhyAndWriteNothing) {
    WriteText("text.film", "not a film at all");
    struct Case {
        std::vector<std::string> args;
        const char *want;
    };
    // The last case has a bad film and a bad size; the message must name the size.
    const Case cases[] = {
        {{"thumbnail", Path("text.film"), Path("out.png")}, "text.film"},
        {{"thumbnail", Path("missing.film"), Path("out.png")}, "missing.film"},
        {{"thumbnail", Path("text.film"), Path("out.png"), "--size", "0"}, "size"},
    };
    for (const Case &c : cases) {
        const RunResult r = RunProgram(c.args);
        EXPECT_EQ(r.status, 1) << c.want;
        EXPECT_NE(r.err.find(c.want), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_FALSE(std::filesystem::exists(Path("out.png")));
    }
}

} // namespace
} // namespace vornfilm::test
