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
    int changes; // pixels changed from one frame to the next (0: none)
    int swaps;   // pixels moved to another index of the same colour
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
            byIndex.AddFrame(image, 4 + f % 3);
            byColour.AddFrame(Coloured(image), 4 + f % 3);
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
