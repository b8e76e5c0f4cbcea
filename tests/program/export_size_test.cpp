// Exports are exact and small. GIF: frames use the film's colours without
// quantising, store only what changed, and a frame equal to the one before
// lengthens it instead of being stored again. PNG: films of 8 bits or fewer
// give indexed pictures at the smallest bit depth.
#include <cstdio>
#include <gif_lib.h>
#include <random>
#include <spng.h>

#include "formats/gif_file.hpp"
#include "formats/png_file.hpp"
#include "support/program_fixture.hpp"

namespace vornfilm::test {
namespace {

// Makes films from generated pictures, exports them through the program and inspects the result
// twice: decoded, to prove the pixels are exact, and at the level of the file format, to prove the
// storage is as small as intended. Background supplies noise from a limited palette and WithBlock
// a small known change to it. Slurped opens a GIF through giflib to expose colour tables and frame
// rectangles that the decoded animation does not show; for PNG, libspng reads the header. This
// default size keeps the expected rectangles easy to work out by hand.
constexpr int width = 24, height = 16;

Image Background(uint32_t seed, int colours, int w = width, int h = height) {
    // A fixed seed makes the picture repeatable, and another seed gives other colours as well as
    // another pattern. `colours` is an upper limit: two draws may coincide, and a small picture
    // may miss some entries.
    std::mt19937 random(seed);
    std::vector<uint32_t> palette;
    for (int i = 0; i < colours; ++i)
        palette.push_back(random() & 0xFFFFFF);
    Image image(w, h);
    for (size_t i = 0; i < image.rgba.size(); i += 4) {
        const uint32_t c = palette[random() % palette.size()];
        image.rgba[i] = uint8_t(c >> 16), image.rgba[i + 1] = uint8_t(c >> 8), image.rgba[i + 2] = uint8_t(c);
        image.rgba[i + 3] = 255;
    }
    return image;
}

// Takes the picture by value, so the caller's ground stays unchanged and can be used for the next
// block. The block is 4 x 3 pixels and must lie within the picture; alpha keeps the value it had.
Image WithBlock(Image image, int left, int top) {
    for (int y = top; y < top + 3; ++y)
        for (int x = left; x < left + 4; ++x) {
            uint8_t *p = image.At(x, y);
            p[0] = 250, p[1] = 10, p[2] = 20;
        }
    return image;
}

struct Slurped {
    GifFileType *gif = nullptr;
    explicit Slurped(const std::string &path) {
        int error = 0;
        gif = DGifOpenFileName(path.c_str(), &error);
        // A failure is added instead of asserted, because a fatal assertion returns from its
        // function and cannot be used in a constructor. `gif` stays null when the file does not
        // open, so callers check it before use.
        if (gif && DGifSlurp(gif) != GIF_OK) ADD_FAILURE() << "giflib cannot read " << path;
    }
    ~Slurped() {
        int error = 0;
        // Closing also frees the colour tables and saved images, so pointers taken from `gif` are
        // valid only while this object lives.
        if (gif) DGifCloseFile(gif, &error);
    }
};

TEST_F(ProgramTest, GifStoresOnlyWhatChangedAndMergesEqualFrames) {
    const Image ground = Background(1, 200);
    // The second and third pictures are equal, so four frames of the film become three in the GIF.
    const std::vector<Image> pictures = {ground, WithBlock(ground, 2, 3), WithBlock(ground, 2, 3),
                                         WithBlock(ground, 15, 9)};
    Make({"-o", Path("film.vf"), "--period", "100", WriteFrames(pictures)});
    ASSERT_EQ(RunProgram({"export", Path("film.vf"), "-o", Path("film.gif")}).status, 0);

    const cli::GifAnimation shown = cli::ReadGif(Path("film.gif"));
    ASSERT_EQ(shown.frames.size(), 3u);
    // GIF delays count hundredths of a second, so a period of 100 becomes 10. The merged frame
    // lasts for two periods, 20.
    EXPECT_EQ(shown.delays, (std::vector<int>{10, 20, 10}));
    for (size_t f = 0; f < 3; ++f)
        EXPECT_TRUE(SamePicture(pictures[f == 2 ? 3 : f], shown.frames[f])) << "frame " << f;

    Slurped gif(Path("film.gif"));
    ASSERT_NE(gif.gif, nullptr);
    ASSERT_NE(gif.gif->SColorMap, nullptr);
    EXPECT_EQ(gif.gif->SColorMap->ColorCount, 256); // one shared table, as an 8-bit film has
    // The last rectangle covers both the block that disappears at (2, 3) and the one that appears
    // at (15, 9): columns 2 to 18 and rows 3 to 11, so 17 wide and 9 high.
    const struct {
        int left, top, width, height;
    } rects[] = {{0, 0, width, height}, {2, 3, 4, 3}, {2, 3, 17, 9}};
    for (int i = 0; i < 3; ++i) {
        const GifImageDesc &d = gif.gif->SavedImages[i].ImageDesc;
        EXPECT_EQ(d.ColorMap, nullptr) << "frame " << i << " has a table of its own";
        EXPECT_EQ(d.Left, rects[i].left) << i;
        EXPECT_EQ(d.Top, rects[i].top) << i;
        EXPECT_EQ(d.Width, rects[i].width) << i;
        EXPECT_EQ(d.Height, rects[i].height) << i;
    }
}

TEST_F(ProgramTest, GifTablesFitTheFilmAndFramesOfTheirOwnColoursStayExact) {
    // A 1-bit film: a table of two colours.
    Make({"-o", Path("two.vf"), "--depth", "1",
          WriteFrames({PatternPicture(width, height, 0, {0x000000, 0xFFFFFF}),
                       PatternPicture(width, height, 1, {0x000000, 0xFFFFFF})},
                      "two")});
    ASSERT_EQ(RunProgram({"export", Path("two.vf"), "-o", Path("two.gif")}).status, 0);
    {
        Slurped gif(Path("two.gif"));
        ASSERT_NE(gif.gif, nullptr);
        // The table follows the film's depth: 1 bit needs 2 entries, where the 8-bit film above
        // has 256.
        EXPECT_EQ(gif.gif->SColorMap->ColorCount, 2);
    }
    // A 32-bit film whose frames have 200 colours each, 400 together: the
    // second frame gets a table of its own and stays exact.
    const std::vector<Image> pictures = {Background(2, 200), Background(3, 200)};
    Make({"-o", Path("deep.vf"), "--depth", "32", WriteFrames(pictures, "deep")});
    ASSERT_EQ(RunProgram({"export", Path("deep.vf"), "-o", Path("deep.gif")}).status, 0);
    const cli::GifAnimation shown = cli::ReadGif(Path("deep.gif"));
    ASSERT_EQ(shown.frames.size(), 2u);
    for (size_t f = 0; f < 2; ++f)
        EXPECT_TRUE(SamePicture(pictures[f], shown.frames[f])) << "frame " << f;
}

// Noise of many colours fills the encoder's dictionary again and again; of
// few colours it makes long strings: both read back exactly.
TEST_F(ProgramTest, GifOfLargeFramesReadsBackExactly) {
    // A GIF dictionary holds at most 4096 codes, far fewer than the strings in 60,000 pixels of
    // noise. With 256 colours per picture the two frames together also exceed one table; with 3
    // each they fit into it.
    for (int colours : {256, 3}) {
        const std::vector<Image> pictures = {Background(7, colours, 300, 200),
                                             Background(8, colours, 300, 200)};
        // The second round writes the same names again, so both making and exporting the film need
        // -y to replace the files of the first.
        Make({"-y", "-o", Path("noise.vf"), "--depth", "32", WriteFrames(pictures, "noise")});
        ASSERT_EQ(RunProgram({"export", "-y", Path("noise.vf"), "-o", Path("noise.gif")}).status, 0);
        const cli::GifAnimation shown = cli::ReadGif(Path("noise.gif"));
        ASSERT_EQ(shown.frames.size(), 2u);
        for (size_t f = 0; f < 2; ++f)
            EXPECT_TRUE(SamePicture(pictures[f], shown.frames[f])) << colours << " colours, frame " << f;
    }
}

TEST_F(ProgramTest, PngOfAPaletteFilmIsIndexedAtTheSmallestDepth) {
    // The expected depth follows the number of colours, not the film's depth: 3 colours need 2
    // bits even in a 4-bit film, and 6 need 4, as PNG has no 3-bit index. The 32-bit film stays
    // truecolour although it has just two colours; its 8 bits are per channel.
    const struct {
        const char *depth;
        std::vector<uint32_t> colours;
        uint8_t type, bits;
    } cases[] = {
        {"1", {0x000000, 0xFFFFFF}, SPNG_COLOR_TYPE_INDEXED, 1},
        {"4", {0x102030, 0x405060, 0x708090}, SPNG_COLOR_TYPE_INDEXED, 2},
        {"8", {0x102030, 0x405060, 0x708090, 0x111111, 0x222222, 0x333333}, SPNG_COLOR_TYPE_INDEXED, 4},
        {"32", {0x102030, 0x405060}, SPNG_COLOR_TYPE_TRUECOLOR, 8}};
    for (const auto &c : cases) {
        const std::vector<Image> pictures = {PatternPicture(width, height, 0, c.colours),
                                             PatternPicture(width, height, 1, c.colours)};
        Make({"-y", "-o", Path("film.vf"), "--depth", c.depth, WriteFrames(pictures)});
        ASSERT_EQ(
            RunProgram({"export", "-y", Path("film.vf"), "-o", Path("out%d.png"), "--scale", "3"}).status, 0);
        // Picture numbers start at 1, so out1.png belongs to pictures[0].
        for (int f = 1; f <= 2; ++f) {
            const std::string name = Path("out" + std::to_string(f) + ".png");
            FILE *file = std::fopen(name.c_str(), "rb");
            ASSERT_NE(file, nullptr);
            spng_ctx *ctx = spng_ctx_new(0);
            spng_set_png_file(ctx, file);
            spng_ihdr header{};
            EXPECT_EQ(spng_get_ihdr(ctx, &header), 0);
            // The context reads from `file` but does not own it, so it is freed first and the file
            // is closed separately.
            spng_ctx_free(ctx);
            std::fclose(file);
            EXPECT_EQ(header.color_type, c.type) << c.depth;
            EXPECT_EQ(header.bit_depth, c.bits) << c.depth;
            // The scale of 3 must repeat each pixel as a 3 x 3 block. A scaler that blended
            // neighbours would bring in colours the film does not have, and the comparison would
            // fail.
            EXPECT_TRUE(SamePicture(Stretch(pictures[size_t(f - 1)], 3, 3), cli::ReadPng(name))) << c.depth;
        }
    }
}

} // namespace
} // namespace vornfilm::test
