// The GIF writer given a palette film's frames as indices writes the same
// bytes as when it is given them drawn in colour, whatever the palette
// repeats and however little changes from frame to frame.
#include <random>
#include <stdexcept>

#include "formats/gif_file.hpp"
#include "support/program_fixture.hpp"

namespace vornfilm::test {
namespace {

using cli::GifWriter;
using cli::IndexedImage;

struct Case {
    const char *name;
    int colours;  // palette entries, as the film's depth gives them
    int distinct; // different colours among them: the rest repeat these
    int width, height;
    int frames;
    int changes;   // pixels changed from one frame to the next (0: none)
    int swaps;     // pixels moved to another index of the same colour
    int delay = 4; // centiseconds a frame, give or take two
};

constexpr Case cases[] = {
    {"mono", 2, 2, 9, 5, 6, 3, 0},
    {"nibbles", 16, 16, 13, 7, 8, 10, 0},
    {"nibbles_repeated", 16, 5, 13, 7, 8, 10, 6},
    {"bytes", 256, 256, 40, 30, 10, 60, 0},
    {"bytes_repeated", 256, 7, 40, 30, 10, 60, 30},
    {"only_swaps", 256, 40, 24, 16, 6, 0, 50},
    {"still", 16, 16, 12, 12, 5, 0, 0},
    {"everything_changes", 256, 256, 32, 8, 4, 256, 0},
    {"longer_than_a_delay_holds", 16, 16, 6, 4, 3, 5, 0, 70000},
    {"still_longer_than_a_delay_holds", 16, 16, 6, 4, 3, 0, 0, 70000},
};

IndexedImage Indexed(const Case &c, std::mt19937 &random) {
    IndexedImage image;
    image.width = c.width, image.height = c.height;
    for (int i = 0; i < 256; ++i) {
        // Entries past `distinct` repeat earlier ones; past `colours` they are never used.
        const int source = i < c.distinct ? i : int(random() % uint32_t(c.distinct));
        if (source == i)
            image.colours[size_t(i)] = {uint8_t(random()), uint8_t(random()), uint8_t(random())};
        else
            image.colours[size_t(i)] = image.colours[size_t(source)];
    }
    image.indices.resize(size_t(c.width) * size_t(c.height));
    for (uint8_t &index : image.indices)
        index = uint8_t(random() % uint32_t(c.colours));
    return image;
}

Image Coloured(const IndexedImage &image) {
    Image picture(image.width, image.height);
    for (size_t i = 0; i < image.indices.size(); ++i) {
        const auto &c = image.colours[image.indices[i]];
        picture.rgba[4 * i] = c[0], picture.rgba[4 * i + 1] = c[1], picture.rgba[4 * i + 2] = c[2];
        picture.rgba[4 * i + 3] = 255;
    }
    return picture;
}

// Another index of the same colour, when the palette has one.
int SameColourIndex(const IndexedImage &image, int colours, int index) {
    for (int other = 0; other < colours; ++other)
        if (other != index && image.colours[size_t(other)] == image.colours[size_t(index)]) return other;
    return index;
}

class GifWriterTest : public ProgramTest {};

TEST_F(GifWriterTest, IndexedFramesGiveTheBytesOfFramesInColour) {
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 random(uint32_t(c.colours * 31 + c.changes));
        IndexedImage image = Indexed(c, random);
        GifWriter byIndex(Path("indexed.gif"), c.width, c.height, 0, c.colours);
        GifWriter byColour(Path("coloured.gif"), c.width, c.height, 0, c.colours);
        for (int f = 0; f < c.frames; ++f) {
            byIndex.AddFrame(image, c.delay + f % 3);
            byColour.AddFrame(Coloured(image), c.delay + f % 3);
            // A sprite-like block of changes, and pixels that change index but not colour.
            const int left = int(random() % uint32_t(c.width)), top = int(random() % uint32_t(c.height));
            for (int k = 0; k < c.changes; ++k) {
                const int x = (left + k % 5) % c.width, y = (top + k / 5) % c.height;
                image.indices[size_t(y) * size_t(c.width) + size_t(x)] =
                    uint8_t(random() % uint32_t(c.colours));
            }
            for (int k = 0; k < c.swaps; ++k) {
                uint8_t &index = image.indices[random() % image.indices.size()];
                index = uint8_t(SameColourIndex(image, c.colours, index));
            }
        }
        byIndex.Finish();
        byColour.Finish();
        const std::vector<uint8_t> indexed = ReadBytes("indexed.gif"), coloured = ReadBytes("coloured.gif");
        ASSERT_GT(coloured.size(), 13u);
        EXPECT_EQ(indexed, coloured);
    }
}

// The packed byte of each frame's graphic control block, in order.
std::vector<uint8_t> ControlFlags(const std::vector<uint8_t> &gif) {
    std::vector<uint8_t> flags;
    size_t at = 13 + (gif[10] & 0x80 ? size_t(3) << ((gif[10] & 7) + 1) : 0);
    auto skipBlocks = [&] {
        while (at < gif.size() && gif[at] != 0)
            at += size_t(gif[at]) + 1;
        ++at;
    };
    while (at < gif.size() && gif[at] != 0x3B) {
        if (gif[at] == 0x21) {
            if (gif[at + 1] == 0xF9) flags.push_back(gif[at + 3]);
            at += 2;
            skipBlocks();
        } else if (gif[at] == 0x2C) {
            const uint8_t packed = gif[at + 9];
            at += 10 + (packed & 0x80 ? size_t(3) << ((packed & 7) + 1) : 0) + 1;
            skipBlocks();
        } else {
            ADD_FAILURE() << "unknown block " << int(gif[at]) << " at " << at;
            break;
        }
    }
    return flags;
}

// A sprite moving over a still picture of every colour: a frame keeps only
// the moved sprite's pixels, the rest of its rectangle left transparent,
// and a frame shown again lengthens the frame before.
TEST_F(GifWriterTest, MovesOverAStillPictureAreKeyedAndRepeatsLengthened) {
    const Case c = {"sprite", 256, 256, 48, 32, 0, 0, 0};
    std::mt19937 random(11);
    IndexedImage image = Indexed(c, random);
    std::vector<IndexedImage> shown;
    for (int f = 0; f < 4; ++f) {
        IndexedImage frame = image;
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 6; ++x)
                frame.indices[size_t(8 + 3 * f + y) * size_t(c.width) + size_t(10 + 4 * f + x)] = 7;
        shown.push_back(frame);
    }
    const std::vector<int> order = {0, 1, 1, 2, 3, 3, 3}, delays = {5, 5, 5, 5, 5, 5, 5};
    const std::vector<int> wantDelays = {5, 10, 5, 15};
    for (bool indexed : {true, false}) {
        SCOPED_TRACE(indexed ? "indices" : "colours");
        GifWriter writer(Path("sprite.gif"), c.width, c.height, 0, 256);
        for (size_t i = 0; i < order.size(); ++i) {
            const IndexedImage &frame = shown[size_t(order[i])];
            if (indexed)
                writer.AddFrame(frame, delays[i]);
            else
                writer.AddFrame(Coloured(frame), delays[i]);
        }
        writer.Finish();
        const cli::GifAnimation back = cli::ReadGif(Path("sprite.gif"));
        ASSERT_EQ(back.frames.size(), shown.size());
        for (size_t f = 0; f < shown.size(); ++f)
            EXPECT_TRUE(SamePicture(Coloured(shown[f]), back.frames[f])) << "frame " << f;
        EXPECT_EQ(back.delays, wantDelays);
        const std::vector<uint8_t> flags = ControlFlags(ReadBytes("sprite.gif"));
        ASSERT_EQ(flags.size(), shown.size());
        EXPECT_EQ(flags[0] & 1, 0) << "the first frame is whole";
        for (size_t f = 1; f < flags.size(); ++f)
            EXPECT_EQ(flags[f] & 1, 1) << "frame " << f << " keeps the picture under it transparent";
    }
}

TEST_F(GifWriterTest, AWriterTakesFramesOfOneKind) {
    const Case c = cases[1];
    std::mt19937 random(3);
    const IndexedImage image = Indexed(c, random);
    GifWriter indexedFirst(Path("a.gif"), c.width, c.height, 0, c.colours);
    indexedFirst.AddFrame(image, 5);
    EXPECT_THROW(indexedFirst.AddFrame(Coloured(image), 5), std::invalid_argument);
    GifWriter colourFirst(Path("b.gif"), c.width, c.height, 0, c.colours);
    colourFirst.AddFrame(Coloured(image), 5);
    EXPECT_THROW(colourFirst.AddFrame(image, 5), std::invalid_argument);
}

} // namespace
} // namespace vornfilm::test
