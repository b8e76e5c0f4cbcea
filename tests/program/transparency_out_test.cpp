// See-through pixels come back out: RGBA pictures made into a film with
// make --transparent and exported with --transparent keep every pixel's
// alpha and every opaque colour, read back by our readers and by Pillow.
#include <algorithm>
#include <cstdio>
#include <sstream>

#include <spng.h>

#include "formats/gif_file.hpp"
#include "formats/png_file.hpp"
#include "support/program_fixture.hpp"

namespace vornfilm::test {
namespace {

// Builds small RGBA pictures from words, writes them as PNGs, makes them into films at several
// depths and exports those as GIF and as a PNG series. The results are compared pixel by pixel
// with the pictures that went in, through the project's readers and, where it is installed,
// through Pillow. Clear pixels are brought to one form before comparing, since their hidden colour
// carries no meaning. The last tests cover export without the option and the outputs that must
// refuse it.
constexpr int width = 5, height = 3;

void WriteRgbaPng(const std::string &path, const Image &image) {
    spng_ctx *ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    FILE *file = std::fopen(path.c_str(), "wb");
    ASSERT_TRUE(ctx && file);
    spng_ihdr header{};
    header.width = uint32_t(image.width), header.height = uint32_t(image.height);
    header.bit_depth = 8, header.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    // File and header must both be set before encoding starts.
    spng_set_png_file(ctx, file);
    spng_set_ihdr(ctx, &header);
    std::vector<uint8_t> rgba = image.rgba;
    // SPNG_FMT_PNG takes the bytes in the layout the header declares, here 8-bit RGBA, and
    // SPNG_ENCODE_FINALIZE writes the closing chunk, without which the PNG is incomplete.
    EXPECT_EQ(spng_encode_image(ctx, rgba.data(), rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE), 0);
    spng_ctx_free(ctx);
    std::fclose(file);
}

// 0xRRGGBBAA words, row by row. Clear pixels are 0 in all four bytes, as
// both readers give them.
Image Picture(const std::vector<uint32_t> &words) {
    Image image(width, height);
    // Takes the bytes from the top down: 0x336699FF becomes 33, 66, 99, FF. The image holds 5 x 3
    // = 15 pixels, so more than 15 words would write past its end.
    for (size_t i = 0; i < words.size(); ++i)
        for (int c = 0; c < 4; ++c)
            image.rgba[i * 4 + size_t(c)] = uint8_t(words[i] >> (24 - 8 * c));
    return image;
}

// Clear pixels with any colour count as the same clear pixel.
Image Canonical(Image image) {
    for (size_t i = 0; i < image.rgba.size(); i += 4)
        if (image.rgba[i + 3] == 0) std::fill_n(&image.rgba[i], 4, uint8_t(0));
    return image;
}

constexpr uint32_t C = 0x00000000; // clear
constexpr uint32_t B = 0x336699FF; // opaque, and the background (entry 0's colour)
constexpr uint32_t R = 0xFF0000FF, G = 0x00FF00FF, W = 0xFFFFFFFF;

// One film to make: depth is the text given to --depth and also goes into the input file names,
// and each frame is 15 words.
struct Case {
    const char *depth;
    std::vector<std::vector<uint32_t>> frames;
};

// Pixels that turn clear after being opaque, clear ones that turn opaque,
// an opaque pixel of entry 0's colour, a frame shown twice, a clear frame.
const Case cases[] = {
    {"8",
     {{C, B, R, G, W, B, C, C, R, G, W, W, B, C, R},
      {B, C, C, G, W, C, B, R, C, G, C, W, C, B, C},
      {B, C, C, G, W, C, B, R, C, G, C, W, C, B, C},
      {C, C, C, C, C, C, C, C, C, C, C, C, C, C, C},
      {R, R, G, G, B, B, W, W, R, C, G, B, W, R, G}}},
    {"4", {{C, B, R, G, W, B, C, C, R, G, W, W, B, C, R}, {B, C, C, G, W, C, B, R, C, G, C, W, C, B, C}}},
    {"1",
     {{C, W, W, C, W, W, C, C, W, W, C, W, W, C, C},
      {C, C, C, C, C, C, C, C, C, C, C, C, C, C, C},
      {W, C, C, W, C, C, W, W, C, C, W, C, C, W, W}}},
};

std::string FrameName(size_t f) {
    char name[32];
    // Exported files are numbered from 1, so index 0 is out0001.png; this must match the
    // out%04d.png pattern given to export.
    std::snprintf(name, sizeof name, "out%04zu.png", f + 1);
    return name;
}

// Fixture that makes a case's film and reads exported files through Pillow. The film is always
// film.vf, so each MakeFilm call replaces the one before.
class TransparencyOut : public ProgramTest {
  protected:
    // The case's frames made into film.vf; the pictures given.
    std::vector<Image> MakeFilm(const Case &c) {
        std::vector<Image> pictures;
        for (size_t f = 0; f < c.frames.size(); ++f) {
            pictures.push_back(Picture(c.frames[f]));
            char name[32];
            // The depth in the name keeps the cases apart: without it, the two-frame 4-bit film
            // would also pick up frames 3 to 5 left by the 8-bit case.
            std::snprintf(name, sizeof name, "in%s-%04zu.png", c.depth, f + 1);
            WriteRgbaPng(Path(name), pictures.back());
        }
        // The background is the colour of B, so opaque B pixels and clear ones differ in alpha
        // alone, and a mix-up of the two shows.
        Make({"-y", "-o", Path("film.vf"), Path(std::string("in") + c.depth + "-%04d.png"), "--depth",
              c.depth, "--transparent", "--background", "#336699"});
        return pictures;
    }

    // The frames of `file` as Pillow reads them, converted to RGBA.
    std::vector<Image> PillowFrames(const std::string &file, size_t frames) {
        // Prints one line of hex per frame, row by row, 4 bytes a pixel; a still image may have no
        // n_frames and then counts as 1.
        const std::string script = "import sys\n"
                                   "from PIL import Image\n"
                                   "im = Image.open(sys.argv[1])\n"
                                   "for i in range(getattr(im, 'n_frames', 1)):\n"
                                   "    im.seek(i)\n"
                                   "    print(im.convert('RGBA').tobytes().hex())\n";
        const RunResult r = RunCommand({"/usr/bin/python3", "-c", script, file});
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<Image> out;
        std::istringstream lines(r.out);
        // Reads at most the asked number of frames. A 5x3 frame is 60 bytes, so 120 digits; the
        // bound on the line's length keeps a short line from being read past its end.
        for (std::string line; std::getline(lines, line) && out.size() < frames;) {
            Image image(width, height);
            for (size_t i = 0; i < image.rgba.size() && 2 * i + 1 < line.size(); ++i)
                image.rgba[i] = uint8_t(std::stoi(line.substr(2 * i, 2), nullptr, 16));
            out.push_back(Canonical(image));
        }
        return out;
    }

    // Without Pillow the import fails with a non-zero status, and the tests go on with the
    // project's own readers alone.
    bool HavePillow() { return RunCommand({"/usr/bin/python3", "-c", "import PIL"}).status == 0; }
};

// A frame equal to the one before lengthens it in a GIF.
std::vector<Image> Shown(const std::vector<Image> &pictures) {
    // Compares with the last picture kept, so a run of equal frames leaves one while a picture
    // that returns later is kept again. The 8-bit case goes from five frames to four.
    std::vector<Image> shown;
    for (const Image &picture : pictures)
        if (shown.empty() || !(shown.back() == picture)) shown.push_back(picture);
    return shown;
}

TEST_F(TransparencyOut, GifKeepsEveryAlphaAndColour) {
    for (const Case &c : cases) {
        const std::vector<Image> pictures = Shown(MakeFilm(c));
        const RunResult r =
            RunProgram({"export", "-y", Path("film.vf"), "-o", Path("out.gif"), "--transparent"});
        ASSERT_EQ(r.status, 0) << r.err;
        const cli::GifAnimation gif = cli::ReadGif(Path("out.gif"));
        // Stops on a wrong count, as the loop below indexes both lists.
        ASSERT_EQ(gif.frames.size(), pictures.size()) << c.depth;
        for (size_t f = 0; f < pictures.size(); ++f)
            EXPECT_TRUE(SamePicture(pictures[f], Canonical(gif.frames[f])))
                << c.depth << " bits, frame " << f;
        if (!HavePillow()) continue;
        const std::vector<Image> seen = PillowFrames(Path("out.gif"), pictures.size());
        ASSERT_EQ(seen.size(), pictures.size()) << c.depth;
        for (size_t f = 0; f < pictures.size(); ++f)
            EXPECT_TRUE(SamePicture(pictures[f], seen[f])) << "Pillow, " << c.depth << " bits, frame " << f;
    }
}

TEST_F(TransparencyOut, PngSeriesKeepsEveryAlphaAndColour) {
    for (const Case &c : cases) {
        // No merging here: in a PNG series a repeated frame still gets its own file, so the 8-bit
        // case is checked against five.
        const std::vector<Image> pictures = MakeFilm(c);
        const RunResult r =
            RunProgram({"export", "-y", Path("film.vf"), "-o", Path("out%04d.png"), "--transparent"});
        ASSERT_EQ(r.status, 0) << r.err;
        for (size_t f = 0; f < pictures.size(); ++f) {
            EXPECT_TRUE(SamePicture(pictures[f], Canonical(cli::ReadPng(Path(FrameName(f))))))
                << c.depth << " bits, frame " << f;
            if (!HavePillow()) continue;
            const std::vector<Image> seen = PillowFrames(Path(FrameName(f)), 1);
            ASSERT_EQ(seen.size(), 1u);
            EXPECT_TRUE(SamePicture(pictures[f], seen[0])) << "Pillow, " << c.depth << " bits, frame " << f;
        }
    }
}

TEST_F(TransparencyOut, WithoutTheOptionClearPixelsShowEntryZerosColour) {
    const std::vector<Image> pictures = MakeFilm(cases[0]);
    ASSERT_EQ(RunProgram({"export", "-y", Path("film.vf"), "-o", Path("out.gif")}).status, 0);
    ASSERT_EQ(RunProgram({"export", "-y", Path("film.vf"), "-o", Path("out%04d.png")}).status, 0);
    const cli::GifAnimation gif = cli::ReadGif(Path("out.gif"));
    const Image png = cli::ReadPng(Path(FrameName(0)));
    ASSERT_FALSE(gif.frames.empty());
    for (size_t i = 0; i < cases[0].frames[0].size(); ++i) {
        // Clear pixels must come out as opaque 0x336699, others unchanged. Pixel 0 of this frame
        // is clear and pixel 1 is B, so both are expected as 0x336699FF.
        const uint32_t want = cases[0].frames[0][i] == C ? B : cases[0].frames[0][i];
        for (const Image *shown : {&gif.frames[0], &png}) {
            const uint8_t *p = &shown->rgba[i * 4];
            // Packs the four bytes back into the word order used by Picture, alpha last; the casts
            // keep the shift by 24 out of the sign bit of an int.
            EXPECT_EQ(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3], want)
                << "pixel " << i;
        }
    }
}

TEST_F(TransparencyOut, RefusedWhereNothingCanBeSeeThrough) {
    Make({"-y", "-o", Path("deep.vf"), WriteFrames({Picture(cases[0].frames[4])}), "--depth", "16"});
    // This film is a valid 4-bit one with clear pixels, so its refusals can come only from the
    // kind of output.
    MakeFilm(cases[1]);
    const struct {
        std::string film, output, says;
    } refusals[] = {
        {"deep.vf", "out.gif", "16-bit film"},
        {"deep.vf", "out%04d.png", "16-bit film"},
        {"film.vf", "out.mp4", "GIF and PNG"},
        {"film.vf", "out.wav", "GIF and PNG"},
    };
    for (const auto &refusal : refusals) {
        const RunResult r =
            RunProgram({"export", "-y", Path(refusal.film), "-o", Path(refusal.output), "--transparent"});
        EXPECT_EQ(r.status, 1) << refusal.output;
        EXPECT_NE(r.err.find(refusal.says), std::string::npos) << r.err;
        // One newline means one line of message, with no usage text or second error after it.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_FALSE(std::filesystem::exists(Path(refusal.output))) << refusal.output;
    }
}

} // namespace
} // namespace vornfilm::test
