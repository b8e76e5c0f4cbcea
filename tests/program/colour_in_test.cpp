// Colour and transparency come in whole: colours that fit the depth are kept
// exactly, see-through pixels are laid on the background or kept apart for a
// host to leave undrawn, and dithering keeps a gradient's level.
#include <cmath>
#include <cstdio>
#include <spng.h>

#include <vornfilm/vornfilm.hpp>

#include "formats/gif_file.hpp"
#include "formats/png_file.hpp"
#include "support/program_fixture.hpp"

namespace vornfilm::test {
namespace {

// Sends pictures of known pixels through the program and back: a test writes a PNG or GIF into the
// scratch folder, makes a film of it, exports it as PNG and compares the result with values worked
// out beforehand. The test of --transparent opens the film through the library instead, to see the
// palette indices themselves. Picture builds inputs and expected results alike: it unpacks numbers
// of the form 0xRRGGBBAA into an Image and must get no more of them than the picture has pixels.
Image Picture(int width, int height, const std::vector<uint32_t> &rgba) {
    Image image(width, height);
    // c = 0 shifts by 24 and gives red, c = 3 shifts by 0 and gives alpha: 0x336699FF becomes
    // 0x33, 0x66, 0x99, 0xFF.
    for (size_t i = 0; i < rgba.size(); ++i)
        for (int c = 0; c < 4; ++c)
            image.rgba[i * 4 + size_t(c)] = uint8_t(rgba[i] >> (24 - 8 * c));
    return image;
}

// A PNG of any colour type, from its raw rows.
void WriteRawPng(const std::string &path, uint8_t colourType, uint8_t bitDepth, uint32_t width,
                 uint32_t height, std::vector<uint8_t> rows, const std::vector<uint32_t> &palette = {}) {
    spng_ctx *ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    FILE *file = std::fopen(path.c_str(), "wb");
    // Leaves this helper only; the calling test goes on after the failure.
    ASSERT_TRUE(ctx && file);
    // The braces zero the fields not set below, so the PNG is not interlaced.
    spng_ihdr header{};
    header.width = width, header.height = height, header.bit_depth = bitDepth, header.color_type = colourType;
    spng_set_png_file(ctx, file);
    spng_set_ihdr(ctx, &header);
    if (!palette.empty()) {
        spng_plte plte{};
        spng_trns trns{};
        // Both chunks get an entry for each colour, at most 256 as PNG allows. The palette takes
        // the three colour bytes and the transparency chunk the alpha, so 0x80808080 gives grey
        // 0x80 at alpha 0x80.
        plte.n_entries = trns.n_type3_entries = uint32_t(palette.size());
        for (size_t i = 0; i < palette.size(); ++i) {
            plte.entries[i] = {uint8_t(palette[i] >> 24), uint8_t(palette[i] >> 16), uint8_t(palette[i] >> 8),
                               0};
            trns.type3_alpha[i] = uint8_t(palette[i]);
        }
        spng_set_plte(ctx, &plte);
        spng_set_trns(ctx, &trns);
    }
    // SPNG_FMT_PNG means that rows are already in the header's colour type and depth, with 16-bit
    // samples in the machine's byte order: the pair 1, 64 is 0x4001 on a little-endian one.
    // Finalizing also writes the closing chunk.
    EXPECT_EQ(spng_encode_image(ctx, rows.data(), rows.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE), 0);
    spng_ctx_free(ctx);
    std::fclose(file);
}

// RGBA pixels 0xRRGGBBAA as an 8-bit RGBA PNG.
void WriteRgbaPng(const std::string &path, int width, int height, const std::vector<uint32_t> &rgba) {
    const Image image = Picture(width, height, rgba);
    WriteRawPng(path, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA, 8, uint32_t(width), uint32_t(height), image.rgba);
}

// Every kind of PNG comes in as the colours it shows: the same four pixels
// (grey 0x40, white, grey 0x80 half see-through, clear) in each form.
TEST_F(ProgramTest, EveryKindOfPngComesIn) {
    const struct {
        const char *name;
        uint8_t type, depth;
        // Indices into palette for the palette kind; the other kinds hold the samples themselves
        // and leave palette empty.
        std::vector<uint8_t> rows;
        std::vector<uint32_t> palette;
    } kinds[] = {
        {"rgba8",
         SPNG_COLOR_TYPE_TRUECOLOR_ALPHA,
         8,
         {64, 64, 64, 255, 255, 255, 255, 255, 128, 128, 128, 128, 9, 9, 9, 0},
         {}},
        {"rgba16",
         SPNG_COLOR_TYPE_TRUECOLOR_ALPHA,
         16,
         {1, 64,  2, 64,  3, 64,  255, 255, 255, 255, 255, 255, 255, 255, 255, 255,
          0, 128, 0, 128, 0, 128, 0,   128, 0,   9,   0,   9,   0,   9,   0,   0},
         {}},
        {"grey-alpha", SPNG_COLOR_TYPE_GRAYSCALE_ALPHA, 8, {64, 255, 255, 255, 128, 128, 9, 0}, {}},
        {"palette",
         SPNG_COLOR_TYPE_INDEXED,
         8,
         {0, 1, 2, 3},
         {0x404040FF, 0xFFFFFFFF, 0x80808080, 0x09090900}},
    };
    for (const auto &k : kinds) {
        WriteRawPng(Path("kind.png"), k.type, k.depth, 4, 1, k.rows, k.palette);
        // The clear pixel has colour 9 in each form, so anything but black there would mean that a
        // hidden colour leaks out. -y writes over the film of the round before.
        Make({"-y", "-o", Path("film.vf"), Path("kind.png")});
        ASSERT_EQ(RunProgram({"export", "-y", Path("film.vf"), "-o", Path("out.png")}).status, 0);
        // On black: 0x80 at half alpha is 0x40.
        EXPECT_TRUE(SamePicture(Picture(4, 1, {0x404040FF, 0xFFFFFFFF, 0x404040FF, 0x000000FF}),
                                cli::ReadPng(Path("out.png"))))
            << k.name;
    }
    // Grey without alpha, at 1 and 16 bits.
    WriteRawPng(Path("grey1.png"), SPNG_COLOR_TYPE_GRAYSCALE, 1, 4, 1, {0xA0});
    WriteRawPng(Path("grey16.png"), SPNG_COLOR_TYPE_GRAYSCALE, 16, 4, 1, {0, 0, 255, 255, 0, 0, 255, 255});
    for (const char *name : {"grey1.png", "grey16.png"}) {
        Make({"-y", "-o", Path("film.vf"), Path(name), "--depth", "1"});
        ASSERT_EQ(RunProgram({"export", "-y", Path("film.vf"), "-o", Path("out.png")}).status, 0);
        // The upper bits of 0xA0 are 1010: white, black, white, black. The 16-bit picture starts
        // with black, so the two expected rows are opposites.
        const uint32_t want = std::string(name) == "grey1.png" ? 0xFF : 0;
        const uint32_t other = 0xFF - want;
        EXPECT_TRUE(SamePicture(Picture(4, 1,
                                        {want << 24 | want << 16 | want << 8 | 0xFF,
                                         other << 24 | other << 16 | other << 8 | 0xFF,
                                         want << 24 | want << 16 | want << 8 | 0xFF,
                                         other << 24 | other << 16 | other << 8 | 0xFF}),
                                cli::ReadPng(Path("out.png"))))
            << name;
    }
}

// 0xFFFFFF and 0xF8F8F8 share the upper five bits of each channel, so sorting colours by those
// bits would merge them and fail here.
TEST_F(ProgramTest, ColoursOfSeveralGifTablesThatFitAreKeptExactly) {
    // A shared table of two colours, so the second frame brings a table of
    // its own; together the frames have four colours, 255s among them.
    const std::vector<Image> frames = {Picture(2, 2, {0xFF0000FF, 0x0000FFFF, 0xFF0000FF, 0x0000FFFF}),
                                       Picture(2, 2, {0xFFFFFFFF, 0x010203FF, 0xF8F8F8FF, 0xFFFFFFFF})};
    {
        cli::GifWriter gif(Path("in.gif"), 2, 2, 0, 2);
        for (const Image &frame : frames)
            gif.AddFrame(frame, 10);
        gif.Finish();
    }
    for (const char *depth : {"4", "8", "32"}) {
        Make({"-y", "-o", Path("film.vf"), "--gif", Path("in.gif"), "--depth", depth});
        ASSERT_EQ(RunProgram({"export", "-y", Path("film.vf"), "-o", Path("out%d.png")}).status, 0);
        // Exported files count from 1, so frame 0 is read from out1.png.
        for (size_t f = 0; f < frames.size(); ++f)
            EXPECT_TRUE(SamePicture(frames[f], cli::ReadPng(Path("out" + std::to_string(f + 1) + ".png"))))
                << "depth " << depth << ", frame " << f;
    }
}

// Pixels: clear, half see-through red, opaque green, and an opaque pixel of
// the background's own colour.
const std::vector<uint32_t> see = {0x00000000, 0xFF000080, 0x00FF00FF, 0x336699FF};

TEST_F(ProgramTest, SeeThroughPixelsAreLaidOnTheBackground) {
    WriteRgbaPng(Path("alpha.png"), 4, 1, see);
    const struct {
        std::vector<std::string> options;
        // On #336699 with alpha 128 of 255, half has red 128 + 51 x 127 / 255 = 153 = 0x99, green
        // 102 x 127 / 255 = 51 = 0x33 and blue 153 x 127 / 255 = 76 = 0x4C. A clear pixel shows
        // the background itself.
        uint32_t clear, half; // what export shows for the first two pixels
    } cases[] = {{{}, 0x000000, 0x800000},
                 {{"--background", "#336699"}, 0x336699, 0x99334C},
                 {{"--background", "white"}, 0xFFFFFF, 0xFF7F7F}};
    for (const auto &c : cases)
        for (const char *depth : {"8", "32"}) {
            std::vector<std::string> args = {"-y",      "-o", Path("film.vf"), Path("alpha.png"),
                                             "--depth", depth};
            args.insert(args.end(), c.options.begin(), c.options.end());
            Make(args);
            ASSERT_EQ(RunProgram({"export", "-y", Path("film.vf"), "-o", Path("out.png")}).status, 0);
            const Image shown = cli::ReadPng(Path("out.png"));
            // Packs the colour as 0xRRGGBB and leaves alpha out, to match the form of the expected
            // values.
            auto at = [&shown](int x) {
                const uint8_t *p = shown.At(x, 0);
                return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
            };
            EXPECT_EQ(at(0), c.clear) << depth;
            EXPECT_EQ(at(1), c.half) << depth;
            EXPECT_EQ(at(2), 0x00FF00u) << depth;
        }
}

TEST_F(ProgramTest, TransparentKeepsClearPixelsOnEntryZeroForTheHost) {
    WriteRgbaPng(Path("alpha.png"), 4, 1, see);
    // At depth 1 the clear pixel takes one of the two entries, so the three visible pixels must
    // share the other: colours are lost, but none may fall on entry 0.
    for (const char *depth : {"1", "4", "8"}) {
        Make({"-y", "-o", Path("film.vf"), Path("alpha.png"), "--depth", depth, "--transparent",
              "--background", "#336699"});
        const std::vector<uint8_t> bytes = ReadBytes("film.vf");
        // bytes is declared first and so outlives the film opened on it.
        vornfilm::Film film(bytes.data(), uint32_t(bytes.size()));
        ASSERT_TRUE(film.loaded()) << depth;
        const VornDIB *dib = film.Frame(0);
        ASSERT_NE(dib, nullptr);
        const int bits = std::stoi(depth);
        // Pixels are packed from the high bits down. At depth 4, x = 1 gives byte 0 and a shift of
        // 8 - 4 - 4 = 0, the low half; at depth 1, x = 3 shifts by 4.
        auto index = [&](int x) { // the only row
            const uint8_t byte = dib->pixels[size_t(x * bits / 8)];
            return (byte >> (8 - bits - (x * bits) % 8)) & ((1 << bits) - 1);
        };
        // The low byte of paletteEntry0 is the reserved index and the bits above it are the colour
        // with red lowest, so #336699 reads as 0x996633 below.
        const uint32_t reserved = film->paletteEntry0 & 0xFF;
        EXPECT_EQ(reserved, 0u) << depth;
        EXPECT_EQ(index(0), int(reserved)) << depth;
        for (int x = 1; x < 4; ++x)
            EXPECT_NE(index(x), int(reserved)) << depth << ": pixel " << x << " is not clear";
        EXPECT_EQ(film->paletteEntry0 >> 8, 0x996633u) << "entry 0 holds the background";
    }
    // 16-bit pixels have no palette and so no entry to keep for the host; the command must fail
    // rather than drop the option.
    const RunResult r =
        RunProgram({"make", "-o", Path("deep.vf"), Path("alpha.png"), "--depth", "16", "--transparent"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("--transparent needs a palette"), std::string::npos) << r.err;
}

TEST_F(ProgramTest, DitheringKeepsTheLevelOfAGradient) {
    constexpr int width = 64, height = 16;
    Image ramp(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t *p = ramp.At(x, y);
            // Grey from 0 at the left to 252 at the right, in steps of 4.
            p[0] = p[1] = p[2] = uint8_t(x * 4), p[3] = 255;
        }
    cli::WritePng(Path("ramp.png"), ramp);
    // Black and white only: the nearest colour bands, error diffusion keeps
    // each column's mean.
    double worst[2] = {0, 0};
    const char *dithers[] = {"none", "fs"};
    for (int d = 0; d < 2; ++d) {
        Make({"-y", "-o", Path("film.vf"), Path("ramp.png"), "--depth", "1", "--dither", dithers[d]});
        ASSERT_EQ(RunProgram({"export", "-y", Path("film.vf"), "-o", Path("out.png")}).status, 0);
        const Image shown = cli::ReadPng(Path("out.png"));
        // The two colours chosen bound what any mean can be.
        double low = 255, high = 0;
        for (size_t i = 0; i < shown.rgba.size(); i += 4)
            low = std::min<double>(low, shown.rgba[i]), high = std::max<double>(high, shown.rgba[i]);
        // A picture of one flat colour would make low and high equal, the clamp below would bring
        // each error to 0, and the check on dithering would pass.
        ASSERT_GT(high - low, 100) << dithers[d];
        // x is one past the stretch: 8 covers columns 0 to 7, whose wanted mean is (0 + 4 + ... +
        // 28) / 8 = 14.
        for (int x = 8; x <= width; x += 8) { // means over 8 columns
            double sum = 0;
            for (int y = 0; y < height; ++y)
                for (int dx = 0; dx < 8; ++dx)
                    sum += shown.At(x - 8 + dx, y)[0];
            double want = 0;
            for (int dx = 0; dx < 8; ++dx)
                want += (x - 8 + dx) * 4;
            // sum covers 8 x 16 = 128 pixels, want 8 columns. Clamping matters near the ends of
            // the ramp, where the wanted mean may lie outside the two colours and no mixture could
            // reach it.
            worst[d] = std::max(worst[d], std::fabs(sum / (8 * height) - std::clamp(want / 8, low, high)));
        }
    }
    // Shows that the measure sees banding at all. With 0 and 255 as the colours, columns 24 to 31
    // should average 110 but would turn wholly black, an error of 110.
    EXPECT_GT(worst[0], 30) << "without dithering the ramp turns into two bands";
    EXPECT_LT(worst[1], 12) << "error diffusion keeps the level of every stretch";
}

} // namespace
} // namespace vornfilm::test
