// StretchDIBits into DIB sections: placement through the DC's mapping,
// clipping on both sides, mirroring, pixel picking when scaling, the
// orientation of ySrc, colour conversion between every depth, and the
// results Windows gives for failures.
#include <vornfilm/platform.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace {

// Marks pixels that a draw must leave alone. It is 238, above the numbers NumberedSource gives at
// the sizes used here; the largest, from a 12 x 9 source, is 1 + 11 + 16 * 8 = 140.
constexpr uint8_t kSentinel = 0xEE;

// A DIB in caller memory: header, table or masks, and pixel rows.
struct Dib {
    // Room for the header and 256 four-byte entries, zeroed, so a table given only in part is
    // followed by black.
    std::vector<uint8_t> info = std::vector<uint8_t>(sizeof(BITMAPINFOHEADER) + 256 * 4);
    std::vector<uint8_t> bits;
    int width, rows, bitCount;
    size_t stride;
    bool topDown;
    // A negative h means top-down and is kept in the header, while rows holds the count. The
    // stride rounds up to 4 bytes: 3 pixels at 8 bits give ((24 + 31) / 32) * 4 = 4. At most 256
    // extra words fit behind the header.
    Dib(int w, int h, int bpp, DWORD compression = BI_RGB, const std::vector<uint32_t> &extra = {})
        : width(w), rows(h < 0 ? -h : h), bitCount(bpp), stride(((size_t(w) * bpp + 31) / 32) * 4),
          topDown(h < 0) {
        auto &header = Header();
        header.biSize = sizeof(BITMAPINFOHEADER);
        header.biWidth = w;
        header.biHeight = h;
        header.biPlanes = 1;
        header.biBitCount = static_cast<WORD>(bpp);
        header.biCompression = compression;
        if (!extra.empty())
            std::memcpy(info.data() + sizeof(BITMAPINFOHEADER), extra.data(), extra.size() * 4);
        bits.assign(stride * size_t(rows), 0);
    }
    // Points into the info vector, so a change to the header shows in what Info() returns. A
    // copied Dib has its own vector and can be altered separately.
    BITMAPINFOHEADER &Header() { return *reinterpret_cast<BITMAPINFOHEADER *>(info.data()); }
    const BITMAPINFO *Info() const { return reinterpret_cast<const BITMAPINFO *>(info.data()); }
    // Picture row y (0 at the top) in memory.
    uint8_t *Row(int y) { return bits.data() + RowOffset(y); }
    // Bottom-up memory starts with the lowest picture row: with 3 rows, picture row 0 lies at 2 *
    // stride. Top-down memory needs no turning.
    size_t RowOffset(int y) const { return size_t(topDown ? y : rows - 1 - y) * stride; }
    // The raw value of picture pixel (x, y) in pixel memory laid out like this DIB.
    uint32_t Read(const uint8_t *memory, int x, int y) const {
        const uint8_t *r = memory + RowOffset(y);
        switch (bitCount) {
        case 1:
            // The leftmost pixel is the highest bit: x = 9 is bit 6 of byte 1.
            return (r[x / 8] >> (7 - x % 8)) & 1;
        case 4:
            // An even x sits in the high half of its byte, an odd x in the low half.
            return x % 2 ? r[x / 2] & 0xF : r[x / 2] >> 4;
        default: {
            uint32_t v = 0;
            // Bytes are stored lowest first, so the loop runs from the last one down and shifts
            // the earlier ones in behind it.
            for (int i = bitCount / 8 - 1; i >= 0; --i)
                v = (v << 8) | r[size_t(x) * (bitCount / 8) + i];
            return v;
        }
        }
    }
    // The inverse of Read, writing to this DIB's own bits. Values wider than the pixel are cut to
    // its depth.
    void Set(int x, int y, uint32_t v) {
        uint8_t *r = Row(y);
        switch (bitCount) {
        case 1:
            // Clears this pixel's bit before setting it, so the seven neighbours in the byte keep
            // their values.
            r[x / 8] = uint8_t((r[x / 8] & ~(0x80 >> (x % 8))) | ((v & 1) << (7 - x % 8)));
            break;
        case 4:
            r[x / 2] = uint8_t(x % 2 ? (r[x / 2] & 0xF0) | (v & 0xF) : (r[x / 2] & 0x0F) | (v << 4));
            break;
        default:
            for (int i = 0; i < bitCount / 8; ++i)
                r[size_t(x) * (bitCount / 8) + i] = uint8_t(v >> (8 * i));
        }
    }
};

// A DIB section selected into a fresh memory DC, its pixels filled with the sentinel.
struct Target {
    // The DC is made before the constructor body runs, so the section can be created and selected
    // there.
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP section = nullptr;
    HGDIOBJ stock = nullptr;
    uint8_t *bits = nullptr;
    Dib layout;
    // Takes a layout that CreateDIBSection accepts, because the pixels it returns are filled
    // straight away. The layout's own bits are not drawn to; they supply the size of the section's
    // memory, which has the same stride and rows.
    explicit Target(Dib d) : layout(std::move(d)) {
        void *p = nullptr;
        section = CreateDIBSection(dc, layout.Info(), DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<uint8_t *>(p);
        stock = SelectObject(dc, section);
        std::memset(bits, kSentinel, layout.bits.size());
    }
    ~Target() {
        // The stock bitmap goes back first, so the section is no longer selected when it is
        // deleted and goes at once.
        SelectObject(dc, stock);
        DeleteObject(section);
        DeleteDC(dc);
    }
    // Reads the section's pixels in picture coordinates, so callers need not care whether it is
    // bottom-up.
    uint32_t Get(int x, int y) const { return layout.Read(bits, x, y); }
};

// Entry i is grey with all three channels at i, for example 200 gives 0xC8C8C8. With the same
// table on both sides an index arrives unchanged.
std::vector<uint32_t> GreyTable(int n) {
    std::vector<uint32_t> t(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        t[size_t(i)] = uint32_t(i) * 0x010101u;
    return t;
}

// An 8-bit source whose pixel at picture (x, y) is 1 + x + 16 y, drawn onto
// an 8-bit target with the same table, so that every index tells its origin.
Dib NumberedSource(int w, int h) {
    // A negative h goes through to the Dib. Set takes picture rows, so a top-down source shows the
    // same picture as a bottom-up one and differs only in memory.
    Dib source(w, h, 8, BI_RGB, GreyTable(256));
    // Widths up to 16 keep the numbers unique, because the next row starts 16 higher.
    for (int y = 0; y < (h < 0 ? -h : h); ++y)
        for (int x = 0; x < w; ++x)
            source.Set(x, y, uint32_t(1 + x + 16 * y));
    return source;
}

struct Placement {
    const char *name;
    int srcW, srcH; // srcH < 0: top-down source
    int xDest, yDest, destW, destH, xSrc, ySrc, srcWidth, srcHeight;
    // For every target pixel (8 x 6), the source pixel (1 + x + 16 y) or 0 for untouched.
    std::vector<std::vector<int>> want;
};

void CheckPlacement(const Placement &c) {
    Dib source = NumberedSource(c.srcW, c.srcH);
    Target target(Dib(8, 6, 8, BI_RGB, GreyTable(256)));
    // The default mode would combine dropped pixels when shrinking, and a mixed number would no
    // longer tell which source pixel it came from.
    SetStretchBltMode(target.dc, COLORONCOLOR);
    const int lines = StretchDIBits(target.dc, c.xDest, c.yDest, c.destW, c.destH, c.xSrc, c.ySrc, c.srcWidth,
                                    c.srcHeight, source.bits.data(), source.Info(), DIB_RGB_COLORS, SRCCOPY);
    // The result counts the source's lines, not those drawn: a 4-row source of which 2 rows are
    // used still returns 4.
    EXPECT_EQ(lines, c.srcH < 0 ? -c.srcH : c.srcH) << c.name;
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            const int want = c.want[size_t(y)][size_t(x)];
            // The grids use 0 for an untouched pixel because the source numbers start at 1.
            EXPECT_EQ(target.Get(x, y), want == 0 ? kSentinel : uint32_t(want))
                << c.name << " at (" << x << ", " << y << ")";
        }
}

// Shorthand for expected grids: 0 is an untouched pixel.
using Grid = std::vector<std::vector<int>>;
constexpr int _ = 0;

TEST(GdiStretch, PlacementClippingAndScaling) {
    // Some grids traced. Drawn at (-2, -1), target pixel (0, 0) shows source (2, 1), which is 1 +
    // 2 + 16 = 19. Halved, the first pixel takes column 1 of row 0, so 2, and the one below takes
    // row 2, so 34. From 3 to 5, pixel 1 has its centre at 1.5 * 3 / 5 = 0.9 and shows column 0. A
    // top-down source of 4 rows with ySrc 1 and height 2 starts at picture row 4 - 1 - 2 = 1.
    const Placement cases[] = {
        {"unscaled copy from the origin", 3, 2, 1, 2, 3, 2, 0, 0, 3, 2,
         Grid{{_, _, _, _, _, _, _, _},
              {_, _, _, _, _, _, _, _},
              {_, 1, 2, 3, _, _, _, _},
              {_, 17, 18, 19, _, _, _, _},
              {_, _, _, _, _, _, _, _},
              {_, _, _, _, _, _, _, _}}},
        {"clipped on every side", 10, 8, -2, -1, 10, 8, 0, 0, 10, 8,
         Grid{{19, 20, 21, 22, 23, 24, 25, 26},
              {35, 36, 37, 38, 39, 40, 41, 42},
              {51, 52, 53, 54, 55, 56, 57, 58},
              {67, 68, 69, 70, 71, 72, 73, 74},
              {83, 84, 85, 86, 87, 88, 89, 90},
              {99, 100, 101, 102, 103, 104, 105, 106}}},
        {"bottom-up ySrc counts rows from the bottom", 3, 4, 0, 0, 2, 2, 1, 1, 2, 2,
         // source rows 1-2 from the bottom are picture rows 1-2; columns 1-2
         Grid{{18, 19, _, _, _, _, _, _},
              {34, 35, _, _, _, _, _, _},
              {_, _, _, _, _, _, _, _},
              {_, _, _, _, _, _, _, _},
              {_, _, _, _, _, _, _, _},
              {_, _, _, _, _, _, _, _}}},
        {"top-down source from the origin reads from its top", 3, -4, 0, 0, 3, 2, 0, 0, 3, 2,
         Grid{{1, 2, 3, _, _, _, _, _},
              {17, 18, 19, _, _, _, _, _},
              {_, _, _, _, _, _, _, _},
              {_, _, _, _, _, _, _, _},
              {_, _, _, _, _, _, _, _},
              {_, _, _, _, _, _, _, _}}},
        {"top-down source off the origin counts ySrc from the bottom, as Windows does", 3, -4, 0, 0, 3, 2, 0,
         1, 3, 2,
         Grid{{17, 18, 19, _, _, _, _, _},
              {33, 34, 35, _, _, _, _, _},
              {_, _, _, _, _, _, _, _},
              {_, _, _, _, _, _, _, _},
              {_, _, _, _, _, _, _, _},
              {_, _, _, _, _, _, _, _}}},
        {"source rectangle hanging off the source leaves those pixels alone", 3, 2, 0, 0, 4, 2, -1, 0, 4, 2,
         Grid{{_, 1, 2, 3, _, _, _, _},
              {_, 17, 18, 19, _, _, _, _},
              {_, _, _, _, _, _, _, _},
              {_, _, _, _, _, _, _, _},
              {_, _, _, _, _, _, _, _},
              {_, _, _, _, _, _, _, _}}},
        {"doubled", 3, 2, 1, 1, 6, 4, 0, 0, 3, 2,
         Grid{{_, _, _, _, _, _, _, _},
              {_, 1, 1, 2, 2, 3, 3, _},
              {_, 1, 1, 2, 2, 3, 3, _},
              {_, 17, 17, 18, 18, 19, 19, _},
              {_, 17, 17, 18, 18, 19, 19, _},
              {_, _, _, _, _, _, _, _}}},
        {"3 to 5 and 2 to 3: the source pixel under each centre, the lower on a tie", 3, 2, 0, 0, 5, 3, 0, 0,
         3, 2,
         Grid{{1, 1, 2, 3, 3, _, _, _},
              {1, 1, 2, 3, 3, _, _, _},
              {17, 17, 18, 19, 19, _, _, _},
              {_, _, _, _, _, _, _, _},
              {_, _, _, _, _, _, _, _},
              {_, _, _, _, _, _, _, _}}},
        {"halved: last column and first row of each pair", 8, 4, 0, 0, 4, 2, 0, 0, 8, 4,
         Grid{{2, 4, 6, 8, _, _, _, _},
              {34, 36, 38, 40, _, _, _, _},
              {_, _, _, _, _, _, _, _},
              {_, _, _, _, _, _, _, _},
              {_, _, _, _, _, _, _, _},
              {_, _, _, _, _, _, _, _}}},
        {"mirrored by a negative destination width", 4, 1, 4, 0, -4, 1, 0, 0, 4, 1,
         Grid{{_, 4, 3, 2, 1, _, _, _},
              {_, _, _, _, _, _, _, _},
              {_, _, _, _, _, _, _, _},
              {_, _, _, _, _, _, _, _},
              {_, _, _, _, _, _, _, _},
              {_, _, _, _, _, _, _, _}}},
        {"mirrored by a negative source height", 2, 3, 0, 0, 2, 3, 0, 3, 2, -3,
         Grid{{33, 34, _, _, _, _, _, _},
              {17, 18, _, _, _, _, _, _},
              {1, 2, _, _, _, _, _, _},
              {_, _, _, _, _, _, _, _},
              {_, _, _, _, _, _, _, _},
              {_, _, _, _, _, _, _, _}}},
        // Negative extents cover x + w + 1 .. x: columns 1-2, of which the
        // source has column 1; a bottom-up ySrc at the source's height moves
        // to its last row, as Windows moves it, so both rows show.
        {"both extents negative: no mirror", 2, 2, 2, 2, -2, -2, 2, 2, -2, -2,
         Grid{{_, _, _, _, _, _, _, _},
              {_, 2, _, _, _, _, _, _},
              {_, 18, _, _, _, _, _, _},
              {_, _, _, _, _, _, _, _},
              {_, _, _, _, _, _, _, _},
              {_, _, _, _, _, _, _, _}}},
    };
    // Each case gets its own target, so no pixel is left over from the one before.
    for (const Placement &c : cases)
        CheckPlacement(c);
}

TEST(GdiStretch, MappingPlacesAndScalesLogicalUnits) {
    Dib source = NumberedSource(2, 2);
    struct Case {
        const char *name;
        int mode;
        SIZE window, viewport;
        POINT windowOrg, viewportOrg;
        int x, y, w, h;
        Grid want;
    };
    // A device coordinate is (logical - window origin) * viewport extent / window extent +
    // viewport origin. In text mode x = 0 becomes 0 + 1 + 0 = 1 and y = 0 becomes 2. Doubling
    // takes x = 1 to 1 * 4 / 2 = 2. With y flipped, the draw starts at row 4 with height -2 and so
    // covers rows 4 and 3.
    const Case cases[] = {
        {"text mode moves the origin",
         MM_TEXT,
         {1, 1},
         {1, 1},
         {-1, 0},
         {0, 2},
         0,
         0,
         2,
         2,
         Grid{{_, _, _, _, _, _, _, _},
              {_, _, _, _, _, _, _, _},
              {_, 1, 2, _, _, _, _, _},
              {_, 17, 18, _, _, _, _, _},
              {_, _, _, _, _, _, _, _},
              {_, _, _, _, _, _, _, _}}},
        {"anisotropic doubles",
         MM_ANISOTROPIC,
         {2, 1},
         {4, 2},
         {0, 0},
         {0, 0},
         1,
         1,
         2,
         2,
         Grid{{_, _, _, _, _, _, _, _},
              {_, _, _, _, _, _, _, _},
              {_, _, 1, 1, 2, 2, _, _},
              {_, _, 1, 1, 2, 2, _, _},
              {_, _, 17, 17, 18, 18, _, _},
              {_, _, 17, 17, 18, 18, _, _}}},
        {"anisotropic flips y",
         MM_ANISOTROPIC,
         {1, 1},
         {1, -1},
         {0, 0},
         {0, 4},
         0,
         0,
         2,
         2,
         // logical (0,0)-(2,2) lands on device rows 4 down to 2: mirrored vertically
         Grid{{_, _, _, _, _, _, _, _},
              {_, _, _, _, _, _, _, _},
              {_, _, _, _, _, _, _, _},
              {17, 18, _, _, _, _, _, _},
              {1, 2, _, _, _, _, _, _},
              {_, _, _, _, _, _, _, _}}},
        {"half units round to the nearest pixel",
         MM_ANISOTROPIC,
         {2, 2},
         {1, 1},
         {0, 0},
         {0, 0},
         1,
         1,
         4,
         4,
         // corners (1,1) and (5,5) map to 0.5 -> 1 and 2.5 -> 3: a 2x2 unscaled copy at (1,1)
         Grid{{_, _, _, _, _, _, _, _},
              {_, 1, 2, _, _, _, _, _},
              {_, 17, 18, _, _, _, _, _},
              {_, _, _, _, _, _, _, _},
              {_, _, _, _, _, _, _, _},
              {_, _, _, _, _, _, _, _}}},
    };
    for (const Case &c : cases) {
        Target target(Dib(8, 6, 8, BI_RGB, GreyTable(256)));
        // The mode has to come first: extents set while the DC is still in MM_TEXT would be
        // ignored. For the text case the two extent calls change nothing.
        ASSERT_NE(SetMapMode(target.dc, c.mode), 0);
        SetWindowExtEx(target.dc, c.window.cx, c.window.cy, nullptr);
        SetViewportExtEx(target.dc, c.viewport.cx, c.viewport.cy, nullptr);
        SetWindowOrgEx(target.dc, c.windowOrg.x, c.windowOrg.y, nullptr);
        SetViewportOrgEx(target.dc, c.viewportOrg.x, c.viewportOrg.y, nullptr);
        // The result is the source's 2 lines whatever the mapping makes of the height on the
        // device. No case shrinks the source, so the default stretch mode does no combining here.
        EXPECT_EQ(StretchDIBits(target.dc, c.x, c.y, c.w, c.h, 0, 0, 2, 2, source.bits.data(), source.Info(),
                                DIB_RGB_COLORS, SRCCOPY),
                  2)
            << c.name;
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) {
                const int want = c.want[size_t(y)][size_t(x)];
                EXPECT_EQ(target.Get(x, y), want == 0 ? kSentinel : uint32_t(want))
                    << c.name << " at (" << x << ", " << y << ")";
            }
    }
}

TEST(GdiStretch, ShrinkModesCombineDroppedPixels) {
    // Indices straight through (same tables): AND and OR act on the raw values.
    Dib source(2, 2, 8, BI_RGB, GreyTable(256));
    source.Set(0, 0, 0x0C);
    source.Set(1, 0, 0x0A);
    source.Set(0, 1, 0x1E);
    source.Set(1, 1, 0x4F);
    struct Case {
        int mode;
        uint32_t want;
    };
    // Two columns and two rows fall into one pixel. COLORONCOLOR keeps the last column of the
    // first row, 0x0A, and HALFTONE is expected to do the same. AND of all four gives 0x08 and OR
    // gives 0x5F.
    for (const Case c :
         {Case{COLORONCOLOR, 0x0A}, Case{HALFTONE, 0x0A}, Case{BLACKONWHITE, 0x0C & 0x0A & 0x1E & 0x4F},
          Case{WHITEONBLACK, 0x0C | 0x0A | 0x1E | 0x4F}}) {
        Target target(Dib(4, 1, 8, BI_RGB, GreyTable(256)));
        SetStretchBltMode(target.dc, c.mode);
        EXPECT_EQ(StretchDIBits(target.dc, 1, 0, 1, 1, 0, 0, 2, 2, source.bits.data(), source.Info(),
                                DIB_RGB_COLORS, SRCCOPY),
                  2);
        EXPECT_EQ(target.Get(1, 0), c.want) << "mode " << c.mode;
        // The target is wider than the draw, so the pixels on both sides can show that nothing
        // spilled over.
        EXPECT_EQ(target.Get(0, 0), kSentinel);
        EXPECT_EQ(target.Get(2, 0), kSentinel);
    }
}

// Colours whose channels are 0 or 255 survive every format exactly.
constexpr uint32_t kColours[] = {0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00,
                                 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF};

struct Format {
    const char *name;
    int bits;
    DWORD compression;
    // Encode uses the masks for BI_RGB formats as well. They reach the header through Extra only
    // for BI_BITFIELDS, since the plain formats have a fixed channel layout.
    uint32_t red, green, blue; // masks; unused at 8 bits or fewer
};

// The order matters: ChannelPrecision picks entries 3, 5, 7 and 8 by index, so a new format
// belongs at the end.
constexpr Format kFormats[] = {
    {"1", 1, BI_RGB, 0, 0, 0},
    {"4", 4, BI_RGB, 0, 0, 0},
    {"8", 8, BI_RGB, 0, 0, 0},
    {"16 (5-5-5)", 16, BI_RGB, 0x7C00, 0x03E0, 0x001F},
    {"16 red low", 16, BI_BITFIELDS, 0x001F, 0x03E0, 0x7C00},
    {"16 (5-6-5)", 16, BI_BITFIELDS, 0xF800, 0x07E0, 0x001F},
    {"24", 24, BI_RGB, 0xFF0000, 0x00FF00, 0x0000FF},
    {"32", 32, BI_RGB, 0xFF0000, 0x00FF00, 0x0000FF},
    {"32 red low", 32, BI_BITFIELDS, 0x0000FF, 0x00FF00, 0xFF0000},
};

// Tables: the colours in a shuffled order behind far-off distractors, so a
// wrong match shows. 1-bit tables hold black and white.
std::vector<uint32_t> TableFor(int bits, bool destination) {
    // Source and destination list black and white in opposite order, so copying the index
    // unconverted would give the wrong colour.
    if (bits == 1)
        return destination ? std::vector<uint32_t>{0xFFFFFF, 0x000000} : std::vector<uint32_t>{0, 0xFFFFFF};
    std::vector<uint32_t> table(size_t(1) << bits, 0x808080);
    // Colour i sits at i + 3 in a source table and at 15 - 2 * i in a destination table, so red,
    // number 2, is index 5 on one side and 11 on the other. Both stay within the 16 entries of a
    // 4-bit table.
    for (size_t i = 0; i < 8; ++i)
        table[destination ? 15 - 2 * i : i + 3] = kColours[i];
    return table;
}

// Gives the words that follow the header: a table up to 8 bits, three masks for BI_BITFIELDS, and
// nothing for the plain deep formats.
std::vector<uint32_t> Extra(const Format &f, bool destination) {
    if (f.bits <= 8) return TableFor(f.bits, destination);
    if (f.compression == BI_BITFIELDS) return {f.red, f.green, f.blue};
    return {};
}

// Gives the raw pixel value expected for a colour in a format. It holds for channels of 0 or 255
// alone, which is why the tests feed it from kColours.
uint32_t Encode(const Format &f, uint32_t rgb, bool destination) {
    if (f.bits == 1 && rgb != 0 && rgb != 0xFFFFFF) {
        // Nearest of black and white: white when two or three channels are lit.
        const int lit = ((rgb >> 16) & 1) + ((rgb >> 8) & 1) + (rgb & 1);
        rgb = lit >= 2 ? 0xFFFFFF : 0;
    }
    if (f.bits <= 8) {
        const auto table = TableFor(f.bits, destination);
        // The first match wins. The colours in these tables are unique, so the order matters just
        // for the grey filler, which is not looked up.
        for (size_t i = 0; i < table.size(); ++i)
            if (table[i] == rgb) return uint32_t(i);
        ADD_FAILURE() << "colour not in table";
        return 0;
    }
    // A lit channel sets its whole mask, so no scaling is needed: red in 5-6-5 is 0xF800.
    return ((rgb & 0xFF0000) ? f.red : 0) | ((rgb & 0x00FF00) ? f.green : 0) |
           ((rgb & 0x0000FF) ? f.blue : 0);
}

TEST(GdiStretch, EveryDepthPairConvertsColours) {
    for (const Format &from : kFormats) {
        const int colours = from.bits == 1 ? 2 : 8;
        Dib source(5, 3, from.bits, from.compression, Extra(from, false));
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) {
                // A 1-bit source alternates black and white. In the others x + 3 * y runs from 0
                // to 10, so all eight colours appear in the 5 x 3 picture.
                const uint32_t rgb = from.bits == 1 ? kColours[(x + y) % 2] : kColours[(x + 3 * y) % colours];
                source.Set(x, y, Encode(from, rgb, false));
            }
        for (const Format &to : kFormats) {
            // A fresh target for each pair, with the destination's own table order, so an index
            // passed through by mistake shows as a wrong colour.
            Target target(Dib(7, 5, to.bits, to.compression, Extra(to, true)));
            ASSERT_NE(target.section, nullptr) << to.name;
            // Doubled horizontally and clipped at the right edge.
            EXPECT_EQ(StretchDIBits(target.dc, 1, 1, 10, 3, 0, 0, 5, 3, source.bits.data(), source.Info(),
                                    DIB_RGB_COLORS, SRCCOPY),
                      3);
            // At depths other than 8 a sentinel pixel does not read as 0xEE: at 1 bit it is 0 or 1
            // by position. Reading a buffer filled the same way gives the right value for any
            // layout.
            const std::vector<uint8_t> untouched(target.layout.bits.size(), kSentinel);
            for (int y = 0; y < 5; ++y)
                for (int x = 0; x < 7; ++x) {
                    uint32_t want;
                    // The draw covers rows 1 to 3 from column 1. There is no right-hand limit,
                    // because its 10 columns run past the 7 of the target.
                    if (y < 1 || y > 3 || x < 1) {
                        want = target.layout.Read(untouched.data(), x, y);
                    } else {
                        // Two target columns share one source column: x = 6 gives (6 - 1) / 2 = 2,
                        // so source columns 3 and 4 are clipped away.
                        const int sx = (x - 1) / 2, sy = y - 1;
                        const uint32_t rgb =
                            from.bits == 1 ? kColours[(sx + sy) % 2] : kColours[(sx + 3 * sy) % colours];
                        want = Encode(to, rgb, true);
                    }
                    EXPECT_EQ(target.Get(x, y), want)
                        << from.name << " -> " << to.name << " at " << x << "," << y;
                }
        }
    }
}

TEST(GdiStretch, ChannelPrecision) {
    struct Case {
        const char *name;
        Format from;
        uint32_t raw;
        Format to;
        uint32_t want;
    };
    // Worked values: a 5-bit 1 becomes (1 << 3) | (1 >> 2) = 0x08, and 16 becomes 128 | 4 = 0x84.
    // A 6-bit 1 becomes (1 << 2) | (1 >> 4) = 0x04. Narrowing shifts right by 3, so 0x87 gives
    // 0x10 and 0xC7 gives 0x18. The top byte 0xFF survives only when source and target formats are
    // the same.
    const Case cases[] = {
        {"5 bits widen by repeating their top bits", kFormats[3], 0x0421, kFormats[7], 0x080808},
        {"5 bits widen, mid values", kFormats[3], 0x4210, kFormats[7], 0x848484},
        {"6-bit green widens the same way", kFormats[5], 0x0020, kFormats[7], 0x000400},
        {"8 bits narrow to 5 by dropping low bits", kFormats[7], 0x87C7FF, kFormats[3],
         (0x10u << 10) | (0x18u << 5) | 0x1F},
        {"bits outside the masks are dropped", kFormats[7], 0xFF123456, kFormats[8], 0x563412},
        {"same format copies every bit", kFormats[7], 0xFF123456, kFormats[7], 0xFF123456},
    };
    for (const Case &c : cases) {
        Dib source(1, 1, c.from.bits, c.from.compression, Extra(c.from, false));
        source.Set(0, 0, c.raw);
        Target target(Dib(1, 1, c.to.bits, c.to.compression, Extra(c.to, true)));
        StretchDIBits(target.dc, 0, 0, 1, 1, 0, 0, 1, 1, source.bits.data(), source.Info(), DIB_RGB_COLORS,
                      SRCCOPY);
        EXPECT_EQ(target.Get(0, 0), c.want) << c.name;
    }
}

TEST(GdiStretch, NearestColourOfAnEightBitTable) {
    // Black is both entries' equal-distance neighbour after Windows reduces a
    // 24-bit colour to 5 bits a channel (0 becomes 4); an indexed source
    // keeps full precision and finds the exact entry.
    const std::vector<uint32_t> table{0x080000, 0x000000};
    struct Case {
        const char *name;
        int bits;
        std::vector<uint32_t> extra;
        uint32_t raw;
        uint32_t want;
    };
    // Reduced black is (4, 4, 4), which is 4 away from both entries in each channel, so index 0
    // wins the tie. That is why the near-black entry comes first: result 0 means the colour was
    // reduced, result 1 that it matched exactly. Red 0x0B becomes (0x0B >> 3) * 8 + 4 = 0x0C, 4
    // away from 0x08 but 12 from 0.
    const Case cases[] = {
        {"24-bit black, reduced: tie, lowest index", 24, {}, 0x000000, 0},
        {"32-bit black, reduced: tie, lowest index", 32, {}, 0x000000, 0},
        {"16-bit black, reduced: tie, lowest index", 16, {}, 0x0000, 0},
        {"8-bit black through its table: exact", 8, {0x000000}, 0, 1},
        {"4-bit black through its table: exact", 4, {0x000000}, 0, 1},
        {"24-bit red 0x0B reduces to 0x0C: nearer 0x08", 24, {}, 0x0B0000, 0},
    };
    for (const Case &c : cases) {
        Dib source(1, 1, c.bits, BI_RGB, c.extra);
        source.Set(0, 0, c.raw);
        Target target(Dib(1, 1, 8, BI_RGB, table));
        StretchDIBits(target.dc, 0, 0, 1, 1, 0, 0, 1, 1, source.bits.data(), source.Info(), DIB_RGB_COLORS,
                      SRCCOPY);
        EXPECT_EQ(target.Get(0, 0), c.want) << c.name;
    }
    // A short table is a full one with black behind it: black entries take
    // part in the match, and two tables that differ only there differ.
    {
        Dib source(1, 1, 24, BI_RGB);
        // Reduced, 0x20 becomes 0x24, a dark grey closer to black than to white or red. Neither of
        // the two given entries is black, so the match has to come from behind them.
        source.Set(0, 0, 0x202020);
        Dib shortTable(1, 1, 8, BI_RGB, {0xFFFFFF, 0xFF0000});
        // Has to be set before the Target is built, since that takes a copy of this Dib and
        // creates the section from it.
        shortTable.Header().biClrUsed = 2;
        Target target(shortTable);
        StretchDIBits(target.dc, 0, 0, 1, 1, 0, 0, 1, 1, source.bits.data(), source.Info(), DIB_RGB_COLORS,
                      SRCCOPY);
        EXPECT_EQ(target.Get(0, 0), 2u) << "the first black entry behind the given two";
    }
    {
        Dib source(2, 1, 8, BI_RGB, GreyTable(256));
        // The table's memory still holds grey 200 at entry 200. If the length were not taken into
        // account, the two tables would look equal and index 200 would pass straight through.
        source.Header().biClrUsed = 100; // entries 100 and up black
        source.Set(0, 0, 50);
        source.Set(1, 0, 200);
        Target target(Dib(2, 1, 8, BI_RGB, GreyTable(256)));
        StretchDIBits(target.dc, 0, 0, 2, 1, 0, 0, 2, 1, source.bits.data(), source.Info(), DIB_RGB_COLORS,
                      SRCCOPY);
        EXPECT_EQ(target.Get(0, 0), 50u);
        EXPECT_EQ(target.Get(1, 0), 0u) << "entry 200 is black in the source, so grey 0 here";
    }
    // The same table passes indices through unchanged, duplicates included;
    // another table maps each colour to its first match.
    std::vector<uint32_t> duplicates{0x000000, 0xFF0000, 0x00FF00, 0xFF0000};
    Dib indexed(2, 1, 8, BI_RGB, duplicates);
    // Index 3 repeats the red of index 1, so the result tells copying of indices apart from
    // matching by colour.
    indexed.Set(0, 0, 3);
    indexed.Set(1, 0, 2);
    Target same(Dib(2, 1, 8, BI_RGB, duplicates));
    StretchDIBits(same.dc, 0, 0, 2, 1, 0, 0, 2, 1, indexed.bits.data(), indexed.Info(), DIB_RGB_COLORS,
                  SRCCOPY);
    EXPECT_EQ(same.Get(0, 0), 3u);
    std::vector<uint32_t> other = duplicates;
    // One changed entry, used by neither pixel, is enough to make the tables differ. Index 3 is
    // then matched by its colour and lands on 1, the first red, while green stays at 2.
    other[0] = 0x010101;
    Target different(Dib(2, 1, 8, BI_RGB, other));
    StretchDIBits(different.dc, 0, 0, 2, 1, 0, 0, 2, 1, indexed.bits.data(), indexed.Info(), DIB_RGB_COLORS,
                  SRCCOPY);
    EXPECT_EQ(different.Get(0, 0), 1u);
    EXPECT_EQ(different.Get(1, 0), 2u);
}

TEST(GdiStretch, FailuresAndResults) {
    Dib source = NumberedSource(3, 2);
    Target target(Dib(8, 6, 8, BI_RGB, GreyTable(256)));
    const HDC deleted = CreateCompatibleDC(nullptr);
    DeleteDC(deleted);
    // A copy with its own header, so the invalid depth does not reach source, which the other
    // cases share.
    Dib bad = source;
    bad.Header().biBitCount = 7;
    Dib masks24(3, 2, 24, BI_BITFIELDS, {0xFF, 0xFF00, 0xFF0000});
    struct Case {
        const char *name;
        HDC dc;
        const void *bits;
        const BITMAPINFO *info;
        UINT usage;
        DWORD rop;
        int x, xSrc, srcWidth;
        int want;
    };
    // Each row departs from the first, which draws, in one respect. A destination outside the
    // target still returns the 2 lines, whereas a source rectangle that misses the source returns
    // 0.
    const Case cases[] = {
        {"drawn", target.dc, source.bits.data(), source.Info(), DIB_RGB_COLORS, SRCCOPY, 0, 0, 3, 2},
        {"wholly outside the target still counts the lines", target.dc, source.bits.data(), source.Info(),
         DIB_RGB_COLORS, SRCCOPY, 100, 0, 3, 2},
        {"source rectangle outside the source", target.dc, source.bits.data(), source.Info(), DIB_RGB_COLORS,
         SRCCOPY, 0, 3, 3, 0},
        {"empty source rectangle", target.dc, source.bits.data(), source.Info(), DIB_RGB_COLORS, SRCCOPY, 0,
         0, 0, 0},
        {"no bits", target.dc, nullptr, source.Info(), DIB_RGB_COLORS, SRCCOPY, 0, 0, 3, 0},
        {"no header", target.dc, source.bits.data(), nullptr, DIB_RGB_COLORS, SRCCOPY, 0, 0, 3, 0},
        {"invalid depth", target.dc, bad.bits.data(), bad.Info(), DIB_RGB_COLORS, SRCCOPY, 0, 0, 3, 0},
        {"masks at 24 bits", target.dc, masks24.bits.data(), masks24.Info(), DIB_RGB_COLORS, SRCCOPY, 0, 0, 3,
         0},
        {"unknown colour use", target.dc, source.bits.data(), source.Info(), 3, SRCCOPY, 0, 0, 3, 0},
        {"another raster operation", target.dc, source.bits.data(), source.Info(), DIB_RGB_COLORS, 0x00EE0086,
         0, 0, 3, 0},
        {"deleted DC", deleted, source.bits.data(), source.Info(), DIB_RGB_COLORS, SRCCOPY, 0, 0, 3, 0},
        {"no DC", nullptr, source.bits.data(), source.Info(), DIB_RGB_COLORS, SRCCOPY, 0, 0, 3, 0},
    };
    for (const Case &c : cases) {
        // The case that draws leaves pixels behind, so the sentinel is restored before each call.
        std::memset(target.bits, kSentinel, target.layout.bits.size());
        EXPECT_EQ(StretchDIBits(c.dc, c.x, 0, 3, 2, c.xSrc, 0, c.srcWidth, 2, c.bits, c.info, c.usage, c.rop),
                  c.want)
            << c.name;
        // A failed call must not have touched a byte, and neither must a draw that starts beyond
        // the 8 columns.
        if (c.want == 0 || c.x >= 8) {
            for (size_t i = 0; i < target.layout.bits.size(); ++i)
                ASSERT_EQ(target.bits[i], kSentinel) << c.name << " wrote byte " << i;
        }
    }
}

// With DIB_PAL_COLORS the table holds 16-bit indices into the DC's palette,
// the default one of 20 colours; an index wraps around the entries that the
// table's length reaches.
TEST(GdiStretch, PaletteIndicesGoThroughTheDefaultPalette) {
    struct Case {
        const char *name;
        DWORD clrUsed;
        uint32_t want0, want1; // 0x00RRGGBB of pixels with indices 0 and 1
    };
    // The full table leaves 13 and 19 as they are. With two entries, 13 % 2 and 19 % 2 are both 1,
    // so both pixels show palette entry 1, 0x800000.
    for (const Case c : {Case{"whole table: entries 13 and 19", 0, 0xFF0000, 0xFFFFFF},
                         Case{"two entries: both wrap to entry 1", 2, 0x800000, 0x800000}}) {
        Dib source(2, 1, 8);
        // The 16-bit indices lie where colour entries otherwise go, directly behind the header;
        // 256 of them take the 512 bytes cleared next.
        auto *indices = reinterpret_cast<uint16_t *>(source.info.data() + sizeof(BITMAPINFOHEADER));
        std::memset(indices, 0, 512);
        indices[0] = 13;
        indices[1] = 19;
        // Zero stands for the full table of 256 entries at 8 bits.
        source.Header().biClrUsed = c.clrUsed;
        source.Set(0, 0, 0);
        source.Set(1, 0, 1);
        // A 32-bit target shows the looked-up colour as its raw value, without a second match
        // against a table.
        Target target(Dib(2, 1, 32));
        EXPECT_EQ(StretchDIBits(target.dc, 0, 0, 2, 1, 0, 0, 2, 1, source.bits.data(), source.Info(),
                                DIB_PAL_COLORS, SRCCOPY),
                  1)
            << c.name;
        EXPECT_EQ(target.Get(0, 0), c.want0) << c.name;
        EXPECT_EQ(target.Get(1, 0), c.want1) << c.name;
    }
}

TEST(GdiStretch, StockBitmapAndSelfOverlap) {
    // A DC that holds only its stock 1x1 monochrome bitmap takes the draw without harm.
    Dib source = NumberedSource(3, 2);
    const HDC dc = CreateCompatibleDC(nullptr);
    // The draw covers the single pixel and reaches far past it on all sides, so it must be clipped
    // to 1 x 1. The result still counts both source lines.
    EXPECT_EQ(StretchDIBits(dc, -1, -1, 30, 20, 0, 0, 3, 2, source.bits.data(), source.Info(), DIB_RGB_COLORS,
                            SRCCOPY),
              2);
    DeleteDC(dc);

    // A section drawn onto itself reads the pixels as they were.
    Target target(Dib(4, 1, 8, BI_RGB, GreyTable(256)));
    for (int i = 0; i < 4; ++i)
        target.bits[i] = uint8_t(10 + i);
    // The pixels 10, 11, 12, 13 are drawn doubled from column 1 on, so columns 1 and 2 take source
    // 0 and column 3 takes source 1. A copy working in place from the left would have overwritten
    // source 1 with 10 before reading it, giving 10 instead of 11 at the end.
    EXPECT_EQ(StretchDIBits(target.dc, 1, 0, 6, 1, 0, 0, 3, 1, target.bits, target.layout.Info(),
                            DIB_RGB_COLORS, SRCCOPY),
              1);
    EXPECT_EQ(std::vector<uint8_t>(target.bits, target.bits + 4), (std::vector<uint8_t>{10, 10, 10, 11}));
}

// The source pixel that feeds destination pixel k of an axis scaled from s
// to d pixels, by two plain rules. Enlarging: the source pixel under the
// destination pixel's centre. Shrinking: of the source pixels whose centres
// fall in the destination pixel, the last column and the first row (the
// others are dropped). Centres on a boundary count to the lower pixel.
int SourceFor(int k, int s, int d, bool column) {
    // Adding 2 * d - 1 before the division rounds up in whole numbers. For s = 3, d = 5, k = 2 it
    // is (15 + 9) / 10 - 1 = 1; for the tie s = 2, d = 3, k = 1 it is (6 + 5) / 6 - 1 = 0, the
    // lower pixel.
    if (s <= d) return ((2 * k + 1) * s + 2 * d - 1) / (2 * d) - 1; // ceil((k + 1/2) s / d) - 1
    int found = -1;
    for (int j = 0; j < s; ++j) {
        // The same formula with the roles swapped finds the destination pixel that holds the
        // centre of j. From 8 to 4, j = 0 and j = 1 both land in pixel 0.
        const int lands = ((2 * j + 1) * d + 2 * s - 1) / (2 * s) - 1;
        // For a column later hits replace earlier ones, so the last stays; for a row the first hit
        // is kept. When shrinking, each destination pixel holds at least one centre, so -1 is not
        // returned for a k within 0 to d - 1.
        if (lands == k && (column || found < 0)) found = j;
    }
    return found;
}

// Scaling anywhere, clipped anywhere, one axis enlarged and the other
// shrunk or both the same way, on a COLORONCOLOR context.
TEST(GdiStretch, RandomScalingMatchesPlainRules) {
    // A fixed seed makes a failing round come back on the next run.
    std::mt19937 random(20261222);
    for (int round = 0; round < 400; ++round) {
        const int sw = 1 + int(random() % 12), sh = 1 + int(random() % 9);
        const int dw = 1 + int(random() % 24), dh = 1 + int(random() % 18);
        // The start ranges from -12 to 17 across and from -10 to 13 down on a 13 x 11 target, so
        // draws are clipped on any side or miss it altogether.
        const int x0 = int(random() % 30) - 12, y0 = int(random() % 24) - 10;
        Dib source = NumberedSource(sw, sh);
        Target target(Dib(13, 11, 8, BI_RGB, GreyTable(256)));
        SetStretchBltMode(target.dc, COLORONCOLOR);
        // The source's full height is returned even in rounds where the draw misses the target.
        ASSERT_EQ(StretchDIBits(target.dc, x0, y0, dw, dh, 0, 0, sw, sh, source.bits.data(), source.Info(),
                                DIB_RGB_COLORS, SRCCOPY),
                  sh);
        for (int y = 0; y < 11; ++y)
            for (int x = 0; x < 13; ++x) {
                uint32_t want = kSentinel;
                if (x >= x0 && x < x0 + dw && y >= y0 && y < y0 + dh) {
                    // The position is counted from the draw's own corner, not from the target's
                    // edge, so clipping must not shift which source pixel is picked.
                    const int sx = SourceFor(x - x0, sw, dw, true), sy = SourceFor(y - y0, sh, dh, false);
                    want = uint32_t(1 + sx + 16 * sy);
                }
                ASSERT_EQ(target.Get(x, y), want)
                    << "round " << round << ": " << sw << "x" << sh << " -> " << dw << "x" << dh << " at "
                    << x0 << "," << y0 << "; pixel " << x << "," << y;
            }
    }
}

// Enlarged, every destination pixel has one source pixel, so picking it
// (COLORONCOLOR, drawn a run of columns at a time) and combining the ones it
// has (BLACKONWHITE, a column at a time) must give the same bytes: at the
// scales films are shown at and others, mirrored either way, clipped, from
// every source format into every destination format.
TEST(GdiStretch, RunsOfColumnsMatchColumnByColumn) {
    struct Scale {
        int x, y; // destination pixels per source pixel; 0 picks an odd size
    };
    // All of these enlarge or keep the size. The comparison depends on that, because a shrunk axis
    // would make BLACKONWHITE combine pixels that COLORONCOLOR drops.
    constexpr Scale kScales[] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {2, 1}, {1, 2}, {0, 0}};
    std::mt19937 random(20261224);
    for (const Format &from : kFormats)
        for (const Format &to : kFormats)
            for (const Scale scale : kScales)
                for (int round = 0; round < 6; ++round) {
                    const int sw = 1 + int(random() % 40), sh = 1 + int(random() % 5);
                    // The odd size lies between sw and 3 * sw, so it is not below the source's
                    // width.
                    int dw = scale.x != 0 ? sw * scale.x : sw + int(random() % uint32_t(2 * sw + 1));
                    int dh = scale.y != 0 ? sh * scale.y : sh + int(random() % uint32_t(2 * sh + 1));
                    const bool mirrorX = random() % 3 == 0, mirrorY = random() % 3 == 0;
                    const int tw = 1 + int(random() % 120), th = 1 + int(random() % 14);
                    // Worked out while dw and dh are still positive. The start runs from half the
                    // draw's size before the target's edge to beyond the opposite one, which gives
                    // clipping on either side.
                    int x0 = int(random() % uint32_t(tw + dw)) - dw / 2,
                        y0 = int(random() % uint32_t(th + dh)) - dh / 2;
                    // A negative width covers x + w + 1 to x, so the start moves to the last
                    // column to keep the same pixels: 1 with width 4 becomes 4 with width -4,
                    // still columns 1 to 4. The start has to change before dw is negated.
                    if (mirrorX) x0 += dw - 1, dw = -dw;
                    if (mirrorY) y0 += dh - 1, dh = -dh;
                    Dib source(sw, sh, from.bits, from.compression, Extra(from, false));
                    // Random bytes reach any table index and any bit outside the masks, not just
                    // the colours in kColours.
                    for (auto &b : source.bits)
                        b = static_cast<uint8_t>(random());
                    Target picked(Dib(tw, th, to.bits, to.compression, Extra(to, true)));
                    Target combined(Dib(tw, th, to.bits, to.compression, Extra(to, true)));
                    SetStretchBltMode(picked.dc, COLORONCOLOR);
                    SetStretchBltMode(combined.dc, BLACKONWHITE);
                    const int a = StretchDIBits(picked.dc, x0, y0, dw, dh, 0, 0, sw, sh, source.bits.data(),
                                                source.Info(), DIB_RGB_COLORS, SRCCOPY);
                    const int b = StretchDIBits(combined.dc, x0, y0, dw, dh, 0, 0, sw, sh, source.bits.data(),
                                                source.Info(), DIB_RGB_COLORS, SRCCOPY);
                    ASSERT_EQ(a, b);
                    // Compares the whole memory, so row padding and pixels outside the draw have
                    // to agree as well.
                    ASSERT_EQ(std::memcmp(picked.bits, combined.bits, picked.layout.bits.size()), 0)
                        << from.name << " -> " << to.name << ", " << sw << "x" << sh << " -> " << dw << "x"
                        << dh << " at " << x0 << "," << y0 << " onto " << tw << "x" << th;
                }
}

} // namespace

namespace {

// Extents and origins at the ends of the 32-bit range draw or refuse, but
// never reach outside either bitmap nor overflow (the sanitizers watch).
TEST(GdiStretch, ExtremeCoordinatesStayInside) {
    Dib source = NumberedSource(5, 3);
    // The two ends are not symmetric: INT32_MIN has no positive counterpart in 32 bits, so
    // negating it or adding an extent to a start needs wider arithmetic.
    const int big = INT32_MAX, small = INT32_MIN;
    struct Case {
        int x, y, w, h, xs, ys, ws, hs;
    };
    // The rows mix starts at either end with huge extents of either sign, on the destination and
    // on the source, some together with a small part that does overlap the bitmap.
    const Case cases[] = {
        {0, 0, big, big, 0, 0, 5, 3},
        {small, small, big, big, 0, 0, 5, 3},
        {0, 0, 1, 1, small, small, big, big},
        {big, big, small, small, big, big, small, small},
        {-1, -1, 3, 3, 0, 0, big, 3},
        {small / 2, 0, big, 2, 1, 1, -5, -3},
        {0, 0, small, small, 0, 0, 5, 3},
        {small, 0, big, 2, 0, 0, big, 3},
        {small + 2, 1, big, 4, big - 3, 0, -big, 3},
        {3, 3, -big, 1, 4, 0, 2, big},
    };
    for (const Case &c : cases) {
        Target target(Dib(8, 6, 8, BI_RGB, GreyTable(256)));
        const int lines = StretchDIBits(target.dc, c.x, c.y, c.w, c.h, c.xs, c.ys, c.ws, c.hs,
                                        source.bits.data(), source.Info(), DIB_RGB_COLORS, SRCCOPY);
        // Refused or drawn are both acceptable here; a successful draw returns the source's 3
        // lines.
        EXPECT_TRUE(lines == 0 || lines == 3) << lines;
        // Whatever landed came from the source.
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 8; ++x) {
                const uint32_t v = target.Get(x, y);
                // Undoes the numbering: (v - 1) % 16 is the column and (v - 1) / 16 the row. The
                // last pixel, 37, gives column 4 and row 2, the limits of the 5 x 3 source.
                EXPECT_TRUE(v == kSentinel || (v >= 1 && (v - 1) % 16 < 5 && (v - 1) / 16 < 3)) << v;
            }
    }
    // Mapping scales that push corners past the range are clamped, not wrapped.
    Target target(Dib(8, 6, 8, BI_RGB, GreyTable(256)));
    SetMapMode(target.dc, MM_ANISOTROPIC);
    SetWindowExtEx(target.dc, 1, 1, nullptr);
    SetViewportExtEx(target.dc, big, small, nullptr);
    // Logical x INT32_MAX minus this origin is 2^32 - 1, and multiplied by the viewport extent of
    // 2^31 - 1 that comes close to 2^63, the limit of a signed 64-bit integer.
    SetWindowOrgEx(target.dc, small, big, nullptr);
    const int lines = StretchDIBits(target.dc, big, small, big, big, 0, 0, 5, 3, source.bits.data(),
                                    source.Info(), DIB_RGB_COLORS, SRCCOPY);
    EXPECT_TRUE(lines == 0 || lines == 3);
}

} // namespace
