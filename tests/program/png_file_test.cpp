// The PNG writer, read back by libspng: true-colour pictures with each row's
// filter chosen, indexed ones at every depth, and pictures too big to hold
// whole, which are streamed.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <libdeflate.h>
#include <random>
#include <set>
#include <spng.h>

#include "formats/png_file.hpp"
#include "host/media_error.hpp"
#include "support/program_fixture.hpp"

namespace vornfilm::test {
namespace {

// Writes pictures through cli::WritePng, WriteIndexedPng and WritePngRows, then checks each result
// from two sides: cli::ReadPng must return the same pixels, and the file itself must have the
// expected structure. For the structure, FileBytes loads the file, Chunks walks it, and RowFilters
// joins and inflates the IDAT data, while Header asks libspng for the colour type and bit depth.
// Picture turns a colour function into the expected image; colours are packed as 0xRRGGBB
// throughout.
std::vector<uint8_t> FileBytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t Big32(const uint8_t *p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The data of the chunks of type `type`, one string each.
std::vector<std::vector<uint8_t>> Chunks(const std::vector<uint8_t> &png, const std::string &type) {
    std::vector<std::vector<uint8_t>> found;
    // The walk starts after the 8-byte PNG signature. A chunk takes 12 bytes besides its data:
    // length, type and CRC, 4 each.
    for (size_t at = 8; at + 12 <= png.size();) {
        const uint32_t length = Big32(&png[at]);
        // A length that runs past the end stops the walk, and the chunks found so far are
        // returned.
        if (at + 12 + length > png.size()) break;
        if (std::string(png.begin() + long(at) + 4, png.begin() + long(at) + 8) == type)
            found.emplace_back(png.begin() + long(at) + 8, png.begin() + long(at + 8 + length));
        at += 12 + length;
    }
    return found;
}

// The filter byte of every row, from the IDAT chunks of `png` inflated.
std::vector<uint8_t> RowFilters(const std::vector<uint8_t> &png, size_t stride, size_t rows) {
    std::vector<uint8_t> stream;
    for (const auto &data : Chunks(png, "IDAT"))
        stream.insert(stream.end(), data.begin(), data.end());
    std::vector<uint8_t> raw(stride * rows);
    libdeflate_decompressor *inflater = libdeflate_alloc_decompressor();
    size_t got = 0;
    const auto status =
        libdeflate_zlib_decompress(inflater, stream.data(), stream.size(), raw.data(), raw.size(), &got);
    libdeflate_free_decompressor(inflater);
    EXPECT_EQ(status, LIBDEFLATE_SUCCESS);
    // Because `got` is passed, libdeflate reports success even when the stream inflates to fewer
    // bytes than the buffer holds, so only this check catches missing rows. Too many bytes already
    // fail the status.
    EXPECT_EQ(got, raw.size());
    std::vector<uint8_t> filters;
    for (size_t y = 0; y < rows; ++y)
        filters.push_back(raw[y * stride]);
    return filters;
}

spng_ihdr Header(const std::string &path) {
    FILE *file = std::fopen(path.c_str(), "rb");
    spng_ihdr header{};
    // The zeroed header has colour type 0, greyscale, so a file that cannot be opened fails the
    // callers' colour type checks.
    if (!file) return header;
    spng_ctx *ctx = spng_ctx_new(0);
    spng_set_png_file(ctx, file);
    EXPECT_EQ(spng_get_ihdr(ctx, &header), 0) << path;
    // The context reads from `file` but does not own it, so it goes first and the file is closed
    // separately.
    spng_ctx_free(ctx);
    std::fclose(file);
    return header;
}

Image Picture(int w, int h, const std::function<uint32_t(int x, int y)> &colour) {
    Image image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t c = colour(x, y);
            uint8_t *p = image.At(x, y);
            p[0] = uint8_t(c >> 16), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c), p[3] = 255;
        }
    return image;
}

TEST_F(ProgramTest, TrueColourPicturesComeBackAsTheyWereWithEachRowFiltered) {
    // A fixed seed gives the same noise on each run, so the set of filters chosen is repeatable.
    std::mt19937 random(7);
    const struct {
        const char *name;
        int w, h;
        std::function<uint32_t(int, int)> colour;
    } cases[] = {
        {"flat", 33, 9, [](int, int) { return 0x336699u; }},
        {"across", 64, 8,
         [](int x, int) { return uint32_t(x * 3) << 16 | uint32_t(x) << 8 | uint32_t(255 - x); }},
        {"down", 40, 50, [](int, int y) { return uint32_t(y * 5) << 8 | uint32_t(y); }},
        {"diagonal", 50, 50, [](int x, int y) { return uint32_t(x * y) << 8 | uint32_t(x + 2 * y); }},
        {"noise", 31, 17, [&](int, int) { return uint32_t(random()) & 0xFFFFFF; }},
        {"noisy gradient", 60, 40,
         [&](int x, int y) { return uint32_t(x + y + int(random() % 3)) * 0x010101u; }},
        {"one pixel", 1, 1, [](int, int) { return 0xFF0000u; }},
        {"one column", 1, 20, [](int, int y) { return uint32_t(y) * 0x0A0B0Cu; }},
    };
    std::set<uint8_t> filtersSeen;
    for (const auto &c : cases) {
        // The noisy cases draw new numbers at each call, so the picture is built once and kept;
        // asking c.colour again would give other pixels.
        const Image picture = Picture(c.w, c.h, c.colour);
        const std::string name = Path(std::string(c.name) + ".png");
        cli::WritePng(name, picture);
        const spng_ihdr header = Header(name);
        EXPECT_EQ(header.color_type, SPNG_COLOR_TYPE_TRUECOLOR) << c.name;
        EXPECT_EQ(header.bit_depth, 8) << c.name;
        EXPECT_TRUE(SamePicture(picture, cli::ReadPng(name))) << c.name;
        const std::vector<uint8_t> png = FileBytes(name);
        EXPECT_EQ(Chunks(png, "IDAT").size(), 1u) << c.name;
        // A row is one filter byte and three bytes a pixel: 33 pixels make a stride of 100.
        for (const uint8_t f : RowFilters(png, size_t(c.w) * 3 + 1, size_t(c.h)))
            filtersSeen.insert(f);
    }
    // Every filter was chosen somewhere, so each one's bytes were read back.
    EXPECT_EQ(filtersSeen, (std::set<uint8_t>{0, 1, 2, 3, 4}));
    // A smooth gradient costs far less than its pixels.
    const Image smooth =
        Picture(256, 256, [](int x, int y) { return uint32_t(x) << 16 | uint32_t(y) << 8 | 128u; });
    cli::WritePng(Path("smooth.png"), smooth);
    // The limit is against four bytes a pixel: 262144 / 40 is 6553 bytes.
    EXPECT_LT(FileBytes(Path("smooth.png")).size(), smooth.rgba.size() / 40);
}

TEST_F(ProgramTest, IndexedPicturesComeBackAtEveryDepth) {
    std::mt19937 random(3);
    const struct {
        size_t colours;
        // `bits` is the smallest of 1, 2, 4 and 8 that can number the colours: 16 colours fit 4
        // bits, 17 need 8. Below 8 bits the widths make rows end mid-byte, such as 13 pixels of 1
        // bit.
        int w, h, bits;
    } cases[] = {{1, 5, 3, 1},   {2, 13, 4, 1},   {3, 7, 5, 2},    {4, 9, 2, 2},
                 {16, 11, 6, 4}, {17, 10, 10, 8}, {256, 37, 19, 8}};
    for (const auto &c : cases) {
        std::vector<std::array<uint8_t, 3>> palette(c.colours);
        // The entry's own number as blue keeps all entries distinct, so a wrong index cannot pass
        // by hitting an equal colour.
        for (size_t i = 0; i < c.colours; ++i)
            palette[i] = {uint8_t(random()), uint8_t(random()), uint8_t(i)};
        std::vector<uint8_t> indices(size_t(c.w) * size_t(c.h));
        for (uint8_t &i : indices)
            i = uint8_t(random() % c.colours);
        const std::string name = Path("indexed" + std::to_string(c.colours) + ".png");
        cli::WriteIndexedPng(name, c.w, c.h, indices, palette);
        const spng_ihdr header = Header(name);
        EXPECT_EQ(header.color_type, SPNG_COLOR_TYPE_INDEXED) << c.colours;
        EXPECT_EQ(header.bit_depth, c.bits) << c.colours;
        const Image want = Picture(c.w, c.h, [&](int x, int y) {
            const auto &p = palette[indices[size_t(y) * size_t(c.w) + size_t(x)]];
            return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        });
        EXPECT_TRUE(SamePicture(want, cli::ReadPng(name))) << c.colours;
    }
    // Four indices are the right number for 2 x 2, which leaves the empty palette as the reason to
    // refuse.
    const std::vector<uint8_t> one(4, 0);
    EXPECT_THROW(cli::WriteIndexedPng(Path("none.png"), 2, 2, one, {}), cli::InputError);
}

// Rows past what is compressed whole (32 MiB of them) go through the
// streaming encoder: the same picture either way.
TEST_F(ProgramTest, PicturesTooBigToHoldWholeAreStreamed) {
    // 2800 rows of 12000 bytes are 33600000, just over the 33554432 of 32 MiB; a smaller picture
    // might not reach the streaming encoder.
    const uint32_t w = 4000, h = 2800;
    // The colour depends on x and y alone, so the check below can work it out again without
    // keeping a second picture.
    auto colour = [](uint32_t x, uint32_t y) {
        return uint32_t((x ^ y) & 0xFF) << 16 | (x & 0xFF) << 8 | (y & 0xFF);
    };
    cli::WritePngRows(Path("big.png"), w, h, [&](uint32_t y, uint8_t *out) {
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t c = colour(x, y);
            out[3 * x] = uint8_t(c >> 16), out[3 * x + 1] = uint8_t(c >> 8), out[3 * x + 2] = uint8_t(c);
        }
    });
    // More than one IDAT chunk shows that the streaming path ran, as pictures compressed whole
    // have exactly one.
    EXPECT_GT(Chunks(FileBytes(Path("big.png")), "IDAT").size(), 1u);
    const Image back = cli::ReadPng(Path("big.png"));
    ASSERT_EQ(back.width, int(w));
    ASSERT_EQ(back.height, int(h));
    // Mismatches are counted and checked once, so a bad file gives one failure and not up to 11.2
    // million.
    size_t wrong = 0;
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const uint8_t *p = back.At(int(x), int(y));
            wrong += (uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]) != colour(x, y);
        }
    EXPECT_EQ(wrong, 0u);
}

} // namespace
} // namespace vornfilm::test
