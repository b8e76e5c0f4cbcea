// GIFs as they come from outside: damaged ones give the frames that can be
// decoded, with one warning naming the file and what was dropped, and the
// last graphic control before a frame counts.
#include <algorithm>
#include <fstream>

#include "formats/gif_file.hpp"
#include "host/media_error.hpp"
#include "support/program_fixture.hpp"

namespace vornfilm::test {
namespace {

using Bytes = std::vector<uint8_t>;

void Put16(Bytes &out, int value) {
    out.push_back(uint8_t(value)), out.push_back(uint8_t(value >> 8));
}

// A screen (4 x 2 unless given) that loops for ever, whose table's entry i is the colour (i, 2i, 255 - i),
// then the blocks.
Bytes Gif(const std::vector<Bytes> &blocks, bool trailer = true, int width = 4, int height = 2) {
    Bytes out = {'G', 'I', 'F', '8', '9', 'a'};
    Put16(out, width), Put16(out, height);
    out.insert(out.end(), {0xF7, 0, 0});
    for (int i = 0; i < 256; ++i)
        out.insert(out.end(), {uint8_t(i), uint8_t(2 * i), uint8_t(255 - i)});
    const char loop[] = "\x21\xFF\x0BNETSCAPE2.0\x03\x01\x00\x00\x00"; // for ever
    out.insert(out.end(), loop, loop + sizeof loop - 1);
    for (const Bytes &block : blocks)
        out.insert(out.end(), block.begin(), block.end());
    if (trailer) out.push_back(0x3B);
    return out;
}

Bytes Control(int delay, int transparent = -1) {
    Bytes out = {0x21, 0xF9, 4, uint8_t(1 << 2 | (transparent >= 0 ? 1 : 0))};
    Put16(out, delay);
    out.insert(out.end(), {uint8_t(transparent >= 0 ? transparent : 0), 0});
    return out;
}

// A frame of width x height pixels of one index at (left, top): 9-bit codes,
// a clear code before every 254 so that the width never grows.
Bytes Frame(int left, int width, int height, uint8_t index, int top = 0) {
    Bytes out = {0x2C};
    Put16(out, left), Put16(out, top), Put16(out, width), Put16(out, height);
    out.push_back(0);
    Bytes codes;
    uint32_t bits = 0;
    int count = 0;
    auto put = [&](uint32_t code) {
        bits |= code << count, count += 9;
        for (; count >= 8; count -= 8, bits >>= 8)
            codes.push_back(uint8_t(bits));
    };
    for (int i = 0; i < width * height; ++i) {
        if (i % 254 == 0) put(256);
        put(index);
    }
    put(257);
    if (count > 0) codes.push_back(uint8_t(bits));
    out.push_back(8);
    for (size_t at = 0; at < codes.size(); at += 255) {
        const size_t n = std::min<size_t>(255, codes.size() - at);
        out.push_back(uint8_t(n));
        out.insert(out.end(), codes.begin() + std::ptrdiff_t(at), codes.begin() + std::ptrdiff_t(at + n));
    }
    out.push_back(0);
    return out;
}

Bytes Cut(Bytes bytes, size_t drop) {
    bytes.resize(bytes.size() - drop);
    return bytes;
}

struct GifCase {
    std::string name;
    Bytes gif;
    std::vector<int> delays;   // of the frames read; empty: the GIF is refused
    std::vector<int> firstRed; // each frame's top left pixel's red
    std::string says;          // the one warning or error line; empty: none
};

class GifInput : public ProgramTest {};

TEST_F(GifInput, DamagedFramesAreDroppedAndTheRestKept) {
    const Bytes one = Frame(0, 4, 2, 10), two = Frame(0, 4, 2, 20), three = Frame(0, 4, 2, 30);
    const std::vector<GifCase> cases = {
        {"Whole", Gif({Control(5), one, Control(6), two}), {5, 6}, {10, 20}, ""},
        {"ZeroWidthFrame",
         Gif({Control(5), one, Control(7), Frame(0, 0, 2, 99), Control(6), two}),
         {5, 6},
         {10, 20},
         "warning: @: dropped what cannot be decoded: frame 1 (0 x 2 pixels)"},
        {"ZeroHeightFrame",
         Gif({Control(5), one, Frame(0, 3, 0, 99), Control(6), two}),
         {5, 6},
         {10, 20},
         "frame 1 (3 x 0 pixels)"},
        {"CutOffLastFrame",
         Cut(Gif({Control(5), one, Control(6), two, Control(7), three}), 6),
         {5, 6},
         {10, 20},
         "warning: @: dropped what cannot be decoded: frame 2 (cut off at row 0 of 2)"},
        {"NoTrailer",
         Gif({Control(5), one, Control(6), two}, false),
         {5, 6},
         {10, 20},
         "dropped what cannot be decoded: what follows frame 1"},
        {"TwoZeroSizedFramesAndACut",
         Cut(Gif({Frame(0, 0, 1, 1), Control(5), one, Frame(0, 2, 0, 1), Control(6), two}), 4),
         {5},
         {10},
         "frame 0 (0 x 1 pixels), frame 2 (2 x 0 pixels), frame 3 (cut off"},
        {"TheLastControlCounts",
         Gif({Control(50, 10), Control(9), one, Control(3), Control(8, 20), two}),
         {9, 8},
         {10, 10},
         ""},
        {"NothingDecodes", Gif({Frame(0, 0, 2, 1)}), {}, {}, "@: no frame of the GIF can be decoded"},
        {"NoFrames", Gif({}), {}, {}, "@: GIF holds no pictures"},
    };
    for (const GifCase &c : cases) {
        const std::string path = Path(c.name + ".gif");
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char *>(c.gif.data()), std::streamsize(c.gif.size()));
        std::string says = c.says;
        if (const size_t at = says.find('@'); at != std::string::npos) says.replace(at, 1, path);
        const RunResult r = RunProgram({"make", "-y", "-o", Path("out.vf"), "--gif", path, "--fps", "10"});
        EXPECT_EQ(r.status, c.delays.empty() ? 1 : 0) << c.name << ": " << r.err;
        if (says.empty()) {
            EXPECT_EQ(r.err, "") << c.name;
        } else {
            EXPECT_NE(r.err.find(says), std::string::npos) << c.name << ": " << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name << ": " << r.err;
        }
        if (c.delays.empty()) {
            EXPECT_THROW(cli::ReadGif(path), cli::InputError) << c.name;
            continue;
        }
        EXPECT_NE(r.out.find(std::to_string(c.delays.size()) + " frame"), std::string::npos) << c.name;
        const cli::GifAnimation read = cli::ReadGif(path);
        EXPECT_EQ(read.delays, c.delays) << c.name;
        std::vector<int> reds;
        for (const Image &frame : read.frames)
            reds.push_back(frame.At(0, 0)[0]);
        EXPECT_EQ(reds, c.firstRed) << c.name;
    }
}

// Frames too large to hold together are read again for each pass: the film
// shows the same pictures as when they are held.
TEST_F(GifInput, FramesReadAgainMakeTheSameFilm) {
    const int side = 4200; // 70 MB a canvas
    std::vector<Bytes> blocks;
    for (int f = 0; f < 3; ++f) {
        blocks.push_back(Control(10));
        blocks.push_back(Frame(f * 1000, 3, 2, uint8_t(40 + f), side - 2 - f));
    }
    const Bytes gif = Gif(blocks, true, side, side);
    std::ofstream(Path("big.gif"), std::ios::binary)
        .write(reinterpret_cast<const char *>(gif.data()), std::streamsize(gif.size()));
    Make({"-o", Path("big.vf"), "--gif", Path("big.gif")});
    const RunResult r = RunProgram({"export", Path("big.vf"), "-o", Path("back.gif")});
    ASSERT_EQ(r.status, 0) << r.err;
    const cli::GifAnimation want = cli::ReadGif(Path("big.gif")), got = cli::ReadGif(Path("back.gif"));
    ASSERT_EQ(got.frames.size(), want.frames.size());
    for (size_t f = 0; f < want.frames.size(); ++f) {
        Image opaque = want.frames[f]; // on black, as the film shows it
        for (size_t i = 3; i < opaque.rgba.size(); i += 4)
            opaque.rgba[i] = 255;
        EXPECT_TRUE(SamePicture(opaque, got.frames[f])) << "frame " << f;
    }
}

// A wholly clear frame takes the colour of the first that is not, even when
// it comes first: one colour and the clear entry fit 1 bit, with no note.
TEST_F(GifInput, ClearFirstFrameTakesALaterColour) {
    const Bytes gif = Gif({Control(10, 5), Frame(0, 4, 2, 5), Control(10), Frame(0, 4, 2, 200)});
    std::ofstream(Path("clear.gif"), std::ios::binary)
        .write(reinterpret_cast<const char *>(gif.data()), std::streamsize(gif.size()));
    const RunResult r = RunProgram(
        {"make", "-o", Path("clear.vf"), "--gif", Path("clear.gif"), "--depth", "1", "--transparent"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

} // namespace
} // namespace vornfilm::test
