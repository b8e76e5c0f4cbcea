// The GIF writer and reader on their own: what the writer makes is read back
// by giflib (through the reader) and by ImageMagick, a decoder of its own
// that refuses streams giflib lets through.
#include <gtest/gtest.h>

#include <gif_lib.h>

#include <cstdio>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "formats/gif_file.hpp"
#include "support/program_fixture.hpp"

namespace vornfilm::test {
namespace {

using cli::GifAnimation;

Image Filled(int width, int height, uint32_t rgb) {
    Image image(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t *p = image.At(x, y);
            p[0] = uint8_t(rgb >> 16), p[1] = uint8_t(rgb >> 8), p[2] = uint8_t(rgb), p[3] = 255;
        }
    return image;
}

void Put(Image &image, int x, int y, uint32_t rgb) {
    uint8_t *p = image.At(x, y);
    p[0] = uint8_t(rgb >> 16), p[1] = uint8_t(rgb >> 8), p[2] = uint8_t(rgb), p[3] = 255;
}

size_t ColourCount(const Image &image) {
    std::set<uint32_t> colours;
    for (size_t i = 0; i < image.rgba.size(); i += 4)
        colours.insert(uint32_t(image.rgba[i]) << 16 | uint32_t(image.rgba[i + 1]) << 8 | image.rgba[i + 2]);
    return colours.size();
}

class GifFileTest : public ProgramTest {};

// Pictures written frame by frame, each with its delay; both decoders see
// them all, at their times (a viewer's frames may come in more pieces than
// were written, so pictures are compared over time).
TEST_F(GifFileTest, BothDecodersReadWhatIsWritten) {
    struct Frame {
        Image picture;
        int delay;
    };
    struct Case {
        const char *name;
        int colours; // what the writer is told to expect
        std::vector<Frame> frames;
    };
    // Two colours: a table of two, whose code stream still starts at the
    // smallest size GIF allows (2 bits).
    Image two = Filled(6, 4, 0x000000);
    for (int x = 0; x < 6; x += 2)
        Put(two, x, 1, 0xFFFFFF);
    // A frame whose colours overflow the shared table and that changes
    // little: a table of its own with 170 colours, the unchanged pixels
    // keyed out. The first frame fills 250 of the shared table's entries.
    auto a = [](int k) { return uint32_t(k) << 16 | uint32_t(255 - k) << 8 | uint32_t((k * 7) & 255); };
    // The new colours sort last, so the table's last used index is a
    // changed pixel's.
    auto c = [](int j) { return uint32_t(200 + j) << 16 | uint32_t(200 + j) << 8 | 77u; };
    Image first(50, 10), second(50, 10);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 50; ++x) {
            const int i = y * 50 + x;
            Put(first, x, y, y < 5 ? a(i) : a((i - 250) % 150));
            Put(second, x, y, y < 5 ? c(i % 20) : a((i - 250) % 150));
        }
    Put(second, 0, 9, c(0));
    Put(second, 49, 9, c(1));
    EXPECT_EQ(ColourCount(second), 170u) << "the keyed frame's fixture";
    // A still longer than a GIF delay holds (655.35 s).
    const Image still = Filled(3, 2, 0x3366CC);
    const Case cases[] = {
        {"two colours", 2, {{two, 10}, {Filled(6, 4, 0xFFFFFF), 20}}},
        {"a keyed frame with a table of 170", 256, {{first, 5}, {second, 7}}},
        {"a still of 700 s", 256, {{still, 70000}}},
        {"700 s, then another picture", 256, {{still, 70000}, {Filled(3, 2, 0x000000), 3}}},
    };
    for (const Case &cs : cases) {
        const std::string path = Path("out.gif");
        {
            cli::GifWriter writer(path, cs.frames[0].picture.width, cs.frames[0].picture.height, 0,
                                  cs.colours);
            for (const Frame &f : cs.frames)
                writer.AddFrame(f.picture, f.delay);
            writer.Finish();
        }
        std::vector<GifAnimation> readings = {cli::ReadGif(path)};
        if (HaveProgram("convert")) {
            readings.emplace_back();
            if (!ReadGifWithImageMagick(path, readings.back())) continue;
        } else {
            ADD_FAILURE() << "needs ImageMagick's convert, as a second decoder";
        }
        for (size_t r = 0; r < readings.size(); ++r) {
            const GifAnimation &gif = readings[r];
            const std::string where = std::string(cs.name) + (r == 0 ? ", giflib" : ", ImageMagick");
            ASSERT_EQ(gif.frames.size(), gif.delays.size()) << where;
            // Each written picture from where the one before it ended.
            int shown = 0, at = 0;
            size_t next = 0;
            for (const Frame &f : cs.frames) {
                const int end = at + f.delay;
                for (; next < gif.frames.size() && shown < end; shown += gif.delays[next], ++next)
                    EXPECT_TRUE(SamePicture(f.picture, gif.frames[next]))
                        << where << ", at " << shown << " cs";
                EXPECT_EQ(shown, end) << where;
                at = end;
            }
            EXPECT_EQ(next, gif.frames.size()) << where;
        }
        if (std::string(cs.name).starts_with("a keyed")) {
            // The fixture reaches what it is meant to: the second frame
            // with a table of its own and a transparent index.
            int error = 0;
            GifFileType *gif = DGifOpenFileName(path.c_str(), &error);
            ASSERT_NE(gif, nullptr);
            ASSERT_EQ(DGifSlurp(gif), GIF_OK);
            ASSERT_EQ(gif->ImageCount, 2);
            GraphicsControlBlock control{};
            DGifSavedExtensionToGCB(gif, 1, &control);
            EXPECT_NE(gif->SavedImages[1].ImageDesc.ColorMap, nullptr);
            EXPECT_NE(control.TransparentColor, NO_TRANSPARENT_COLOR);
            DGifCloseFile(gif, &error);
        }
    }
}

// A GIF of three frames written with giflib itself: a red screen, a blue
// square at the top left with the disposal under test, a green pixel at the
// bottom right. What the third frame shows at the top left.
TEST_F(GifFileTest, ReaderAppliesEachDisposal) {
    struct Case {
        const char *name;
        int disposal;
        std::vector<uint8_t> topLeft; // RGBA in the third frame
    };
    const Case cases[] = {
        {"kept", DISPOSE_DO_NOT, {0, 0, 255, 255}},
        {"cleared to the background", DISPOSE_BACKGROUND, {0, 0, 0, 0}},
        {"restored to the frame before", DISPOSE_PREVIOUS, {255, 0, 0, 255}},
    };
    for (const Case &c : cases) {
        const std::string path = Path("disposal.gif");
        int error = 0;
        GifFileType *gif = EGifOpenFileName(path.c_str(), false, &error);
        ASSERT_NE(gif, nullptr);
        EGifSetGifVersion(gif, true);
        GifColorType colours[4] = {{255, 0, 0}, {0, 0, 255}, {0, 255, 0}, {0, 0, 0}};
        ColorMapObject *map = GifMakeMapObject(4, colours);
        ASSERT_EQ(EGifPutScreenDesc(gif, 4, 4, 2, 3, map), GIF_OK);
        struct Part {
            int left, top, size, index, disposal;
        };
        for (const Part &part : {Part{0, 0, 4, 0, DISPOSE_DO_NOT}, Part{0, 0, 2, 1, c.disposal},
                                 Part{3, 3, 1, 2, DISPOSE_DO_NOT}}) {
            GraphicsControlBlock control{part.disposal, false, 10, NO_TRANSPARENT_COLOR};
            GifByteType extension[4];
            const size_t length = EGifGCBToExtension(&control, extension);
            ASSERT_EQ(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, int(length), extension), GIF_OK);
            ASSERT_EQ(EGifPutImageDesc(gif, part.left, part.top, part.size, part.size, false, nullptr),
                      GIF_OK);
            std::vector<GifPixelType> row(size_t(part.size), GifPixelType(part.index));
            for (int y = 0; y < part.size; ++y)
                ASSERT_EQ(EGifPutLine(gif, row.data(), part.size), GIF_OK);
        }
        ASSERT_EQ(EGifCloseFile(gif, &error), GIF_OK);
        GifFreeMapObject(map);

        const GifAnimation read = cli::ReadGif(path);
        ASSERT_EQ(read.frames.size(), 3u) << c.name;
        const uint8_t *p = read.frames[2].At(0, 0);
        EXPECT_EQ(std::vector<uint8_t>(p, p + 4), c.topLeft) << c.name;
        const uint8_t *q = read.frames[2].At(3, 3);
        EXPECT_EQ(std::vector<uint8_t>(q, q + 4), (std::vector<uint8_t>{0, 255, 0, 255})) << c.name;
        const uint8_t *r = read.frames[2].At(2, 2);
        EXPECT_EQ(std::vector<uint8_t>(r, r + 4), (std::vector<uint8_t>{255, 0, 0, 255})) << c.name;
    }
}

} // namespace
} // namespace vornfilm::test
