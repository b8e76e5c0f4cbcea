// Draws a table of GDI cases into DIB sections and writes each result as a
// bitmap file into the folder given on the command line. The same source is
// built twice: natively on vornfilm's own GDI (platform/posix) and for
// Windows, where it runs on wine's GDI; gdi_parity_compare then compares the
// two folders file by file. The cases are the drawing the library and its
// hosts do: DIB sections at every depth, StretchDIBits at 1:1 and scaled,
// through MM_ANISOTROPIC as VornDIB_GetDC sets it, converting between depths
// and mapping colours to the nearest entry of an indexed destination.
#if defined(_WIN32)
#include <windows.h>
#else
#include <vornfilm/platform.h>
#endif

#include "parity_bitmap_file.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

namespace {

enum class Palette { None, Two, RedBlue, Sixteen, Default256, Grey256 };

struct Format {
    const char *name;
    uint16_t bitCount;
    uint32_t compression;
    uint32_t masks[3];
    Palette palette;
};

// Depths and layouts; "lib" marks the masks that VornDIB_Create uses.
constexpr Format F1{"1", 1, BI_RGB, {}, Palette::Two};
constexpr Format F1Colour{"1redblue", 1, BI_RGB, {}, Palette::RedBlue};
constexpr Format F4{"4", 4, BI_RGB, {}, Palette::Sixteen};
constexpr Format F8{"8", 8, BI_RGB, {}, Palette::Default256};
constexpr Format F8Grey{"8grey", 8, BI_RGB, {}, Palette::Grey256};
constexpr Format F16Lib{"16lib", 16, BI_BITFIELDS, {0x001F, 0x03E0, 0x7C00}, Palette::None};
constexpr Format F16{"16", 16, BI_RGB, {}, Palette::None};
constexpr Format F565{"565", 16, BI_BITFIELDS, {0xF800, 0x07E0, 0x001F}, Palette::None};
constexpr Format F24{"24", 24, BI_RGB, {}, Palette::None};
constexpr Format F32Lib{"32lib", 32, BI_BITFIELDS, {0x0000FF, 0x00FF00, 0xFF0000}, Palette::None};
constexpr Format F32{"32", 32, BI_RGB, {}, Palette::None};
// Formats that CreateDIBSection refuses, or may: depths without a layout,
// masks where none belong, masks that overlap or have holes.
constexpr Format F2{"2", 2, BI_RGB, {}, Palette::Two};
constexpr Format F8Masks{"8masks", 8, BI_BITFIELDS, {0xE0, 0x1C, 0x03}, Palette::None};
constexpr Format F24Masks{"24masks", 24, BI_BITFIELDS, {0xFF, 0xFF00, 0xFF0000}, Palette::None};
constexpr Format F16Overlap{"16overlap", 16, BI_BITFIELDS, {0x003F, 0x03E0, 0x7C00}, Palette::None};
constexpr Format F32Holes{"32holes", 32, BI_BITFIELDS, {0x0000F0F, 0x00FF00, 0xFF0000}, Palette::None};
constexpr Format F32Zero{"32zeromask", 32, BI_BITFIELDS, {0, 0x00FF00, 0xFF0000}, Palette::None};
constexpr Format F8Rle{"8rle", 8, 1 /* BI_RLE8 */, {}, Palette::Default256};
constexpr const Format *kDoubtfulFormats[] = {&F2,       &F8Masks, &F24Masks, &F16Overlap,
                                              &F32Holes, &F32Zero, &F8Rle};

constexpr const Format *kAllFormats[] = {&F1, &F4, &F8, &F8Grey, &F16Lib, &F16, &F565, &F24, &F32Lib, &F32};

struct Picture {
    const Format *format;
    int32_t width;
    int32_t height; // negative: top row first
};

struct Rect {
    int x, y, w, h;
};

struct Case {
    std::string name;
    Picture source;
    Picture target;
    Rect to;                        // StretchDIBits destination, logical units
    Rect from;                      // StretchDIBits source
    int stretchMode = COLORONCOLOR; // 0: the context's own default
    SIZE window{0, 0};              // MM_ANISOTROPIC extents when window.cx != 0
    SIZE viewport{0, 0};
    POINT windowOrg{0, 0}; // with MM_ANISOTROPIC
    POINT viewportOrg{0, 0};
    bool draw = true;                  // false: the fresh section as CreateDIBSection made it
    UINT sourceUsage = DIB_RGB_COLORS; // DIB_PAL_COLORS: the tables hold indices into the DC's palette
    UINT targetUsage = DIB_RGB_COLORS;
};

// The library's default palettes, as RGBQUAD words (blue low, red in 16-23).
constexpr uint32_t kDefault16[16] = {0xFFFFFF, 0xDDDDDD, 0xBBBBBB, 0x999999, 0x777777, 0x555555,
                                     0x333333, 0x000000, 0x004499, 0xEEEE00, 0x00CC00, 0xDD0000,
                                     0xEEEEBB, 0x558800, 0xFFBB00, 0x00BBFF};
constexpr uint32_t kBase256[16] = {0x000000, 0x111111, 0x222222, 0x333333, 0x440000, 0x551111,
                                   0x662222, 0x773333, 0x000044, 0x111155, 0x222266, 0x333377,
                                   0x440044, 0x551155, 0x662266, 0x773377};

std::vector<uint32_t> ColourTable(Palette palette) {
    std::vector<uint32_t> table;
    switch (palette) {
    case Palette::None:
        break;
    case Palette::Two:
        table = {0xFFFFFF, 0x000000};
        break;
    case Palette::RedBlue:
        table = {0xE01020, 0x2010C0};
        break;
    case Palette::Sixteen:
        table.assign(std::begin(kDefault16), std::end(kDefault16));
        break;
    case Palette::Default256:
        // 16 base colours and four index bits that each set two bits of a channel.
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = kBase256[i & 15] & 0x773377;
            if (i & 0x10) c |= 0x880000; // red
            if (i & 0x20) c |= 0x004400; // green
            if (i & 0x40) c |= 0x008800; // green
            if (i & 0x80) c |= 0x000088; // blue
            table.push_back(c);
        }
        break;
    case Palette::Grey256:
        for (uint32_t i = 0; i < 256; ++i)
            table.push_back(i * 0x010101);
        break;
    }
    return table;
}

uint32_t Stride(const Picture &p) {
    return ((uint32_t(p.width) * p.format->bitCount + 31) / 32) * 4;
}
uint32_t RowCount(const Picture &p) {
    return p.height < 0 ? uint32_t(-p.height) : uint32_t(p.height);
}

// A BITMAPINFO with its colour table or masks, in 32-bit words for alignment.
std::vector<uint32_t> MakeInfo(const Picture &p, UINT usage = DIB_RGB_COLORS) {
    std::vector<uint32_t> words(10, 0);
    BITMAPINFOHEADER header{};
    header.biSize = 40;
    header.biWidth = p.width;
    header.biHeight = p.height;
    header.biPlanes = 1;
    header.biBitCount = p.format->bitCount;
    header.biCompression = p.format->compression;
    header.biSizeImage = Stride(p) * RowCount(p);
    std::memcpy(words.data(), &header, sizeof header);
    if (p.format->compression == BI_BITFIELDS) {
        words.insert(words.end(), std::begin(p.format->masks), std::end(p.format->masks));
    } else if (usage == DIB_PAL_COLORS) {
        // 16-bit indices into the 20 entries of the default palette, two to a word.
        const uint32_t entries = 1u << p.format->bitCount;
        for (uint32_t i = 0; i < entries; i += 2)
            words.push_back((i * 7) % 20 | ((i + 1) * 7) % 20 << 16);
    } else {
        std::vector<uint32_t> table = ColourTable(p.format->palette);
        words.insert(words.end(), table.begin(), table.end());
    }
    return words;
}

uint32_t Mix(uint32_t x, uint32_t y) {
    uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

// A source value at (x, y): indices that change every pixel, or colours
// spread over the whole cube.
uint32_t SourceValue(const Format &f, uint32_t x, uint32_t y) {
    uint32_t h = Mix(x, y);
    switch (f.bitCount) {
    case 1:
        return (x / 2 + y + (h >> 7)) & 1;
    case 4:
        return (x + 3 * y + (h >> 5)) & 15;
    case 8:
        return (x * 5 + y * 3 + (h >> 9)) & 255;
    case 16:
        return h & (f.compression == BI_BITFIELDS && f.masks[0] == 0xF800 ? 0xFFFF : 0x7FFF);
    default:
        return h & 0xFFFFFF;
    }
}

void StoreValue(uint8_t *row, uint16_t bitCount, uint32_t x, uint32_t v) {
    uint32_t bit = x * bitCount;
    switch (bitCount) {
    case 1:
    case 4: {
        uint32_t shift = 8 - bitCount - bit % 8;
        uint8_t mask = uint8_t(((1u << bitCount) - 1) << shift);
        row[bit / 8] = uint8_t((row[bit / 8] & ~mask) | ((v << shift) & mask));
        break;
    }
    default:
        for (uint32_t i = 0; i < bitCount / 8u; ++i)
            row[bit / 8 + i] = uint8_t(v >> (8 * i));
    }
}

std::vector<uint8_t> SourcePixels(const Picture &p) {
    std::vector<uint8_t> rows(size_t(Stride(p)) * RowCount(p), 0x5A);
    for (uint32_t y = 0; y < RowCount(p); ++y) {
        uint32_t stored = p.height < 0 ? y : RowCount(p) - 1 - y;
        uint8_t *row = rows.data() + size_t(stored) * Stride(p);
        for (uint32_t x = 0; x < uint32_t(p.width); ++x)
            StoreValue(row, p.format->bitCount, x, SourceValue(*p.format, x, y));
    }
    return rows;
}

std::vector<Case> Cases() {
    std::vector<Case> cases;
    const Rect full{0, 0, 37, 23};
    for (const Format *f : kAllFormats) {
        // CreateDIBSection at every depth: what a fresh section holds.
        cases.push_back({.name = std::string("fresh_") + f->name,
                         .source = {f, 1, 1},
                         .target = {f, 37, 5},
                         .to = {},
                         .from = {},
                         .draw = false});
        // The same format on both sides, one pixel for one.
        cases.push_back({std::string("copy_") + f->name, {f, 37, 23}, {f, 37, 23}, full, full});
    }

    for (const Format *f : kDoubtfulFormats)
        cases.push_back({.name = std::string("section_") + f->name,
                         .source = {f, 1, 1},
                         .target = {f, 9, 3},
                         .to = {},
                         .from = {},
                         .draw = false});
    for (const auto &[name, width, height] : {std::tuple{"zero_width", 0, 3}, std::tuple{"zero_height", 9, 0},
                                              std::tuple{"negative_width", -9, 3}})
        cases.push_back({.name = std::string("section_") + name,
                         .source = {&F8, 1, 1},
                         .target = {&F8, width, height},
                         .to = {},
                         .from = {},
                         .draw = false});

    // Colour conversion between depths, one pixel for one.
    const std::pair<const Format *, const Format *> conversions[] = {
        {&F8, &F32Lib},
        {&F8, &F32},
        {&F8, &F24},
        {&F8, &F16Lib},
        {&F8, &F16},
        {&F8, &F565},
        {&F4, &F32Lib},
        {&F1, &F24},
        {&F1, &F8},
        {&F4, &F8},
        {&F8Grey, &F8},
        {&F8, &F4},
        {&F8, &F1},
        {&F16Lib, &F32Lib},
        {&F16, &F24},
        {&F565, &F32},
        {&F32Lib, &F16Lib},
        {&F32Lib, &F16},
        {&F32, &F565},
        {&F24, &F32Lib},
        {&F32, &F32Lib},
        {&F32Lib, &F24},
        {&F16Lib, &F565},
        // Nearest colour of an indexed destination.
        {&F32Lib, &F8},
        {&F24, &F8},
        {&F16Lib, &F8},
        {&F565, &F8},
        {&F32, &F4},
        {&F24, &F1},
        {&F8Grey, &F4},
        {&F16, &F4},
    };
    for (auto [from, to] : conversions)
        cases.push_back({std::string("convert_") + from->name + "_to_" + to->name,
                         {from, 37, 23},
                         {to, 37, 23},
                         full,
                         full});

    // Placement and clipping at the edges of the destination.
    cases.push_back({"place_5_3", {&F8, 37, 23}, {&F8, 50, 40}, {5, 3, 37, 23}, full});
    cases.push_back({"clip_left_top", {&F8, 37, 23}, {&F8, 50, 40}, {-7, -4, 37, 23}, full});
    cases.push_back({"clip_right_bottom", {&F8, 37, 23}, {&F8, 50, 40}, {30, 30, 37, 23}, full});
    cases.push_back({"clip_outside", {&F8, 37, 23}, {&F8, 50, 40}, {60, 3, 37, 23}, full});
    cases.push_back({"clip_4bpp_odd_column", {&F4, 37, 23}, {&F4, 50, 40}, {-3, 5, 37, 23}, full});
    cases.push_back({"clip_1bpp_odd_column", {&F1, 37, 23}, {&F1, 50, 40}, {5, -2, 37, 23}, full});

    // Scaling in MM_TEXT with COLORONCOLOR, as VornDIB_GetDC sets it.
    const struct {
        const char *name;
        const Format *from, *to;
        int sw, sh, dw, dh;
    } scalings[] = {
        {"double", &F8, &F8, 37, 23, 74, 46},       {"halve", &F8, &F8, 64, 48, 32, 24},
        {"three_halves", &F8, &F8, 20, 14, 30, 21}, {"shrink_odd", &F8, &F8, 37, 23, 25, 17},
        {"wide_short", &F8, &F8, 30, 20, 45, 13},   {"convert", &F8, &F32Lib, 20, 14, 31, 22},
        {"nearest", &F32Lib, &F8, 40, 30, 27, 19},  {"1bpp", &F1, &F1, 37, 23, 50, 31},
        {"4bpp", &F4, &F4, 37, 23, 29, 40},         {"16lib", &F16Lib, &F16Lib, 25, 19, 41, 12},
    };
    for (const auto &s : scalings)
        cases.push_back({std::string("scale_") + s.name,
                         {s.from, s.sw, s.sh},
                         {s.to, s.dw + 6, s.dh + 4},
                         {3, 2, s.dw, s.dh},
                         {0, 0, s.sw, s.sh}});

    // MM_ANISOTROPIC: window extents the display size, viewport extents the
    // pixel size, as VornDIB_GetDC maps a bitmap whose two sizes differ.
    const struct {
        const char *name;
        SIZE window, viewport;
        Rect to;
    } mappings[] = {
        {"half_height", {64, 64}, {64, 32}, {3, 5, 37, 23}},
        {"half_height_odd", {64, 64}, {64, 32}, {3, 7, 37, 21}},
        {"double_width", {32, 32}, {64, 32}, {1, 1, 20, 23}},
        {"double_both", {32, 20}, {64, 40}, {-1, 3, 37, 23}},
        {"fifths", {50, 50}, {30, 20}, {3, 7, 37, 23}},
        {"display_640x512_pixels_640x256", {640, 512}, {640, 256}, {13, 27, 370, 230}},
    };
    for (const auto &m : mappings)
        cases.push_back({std::string("anisotropic_") + m.name,
                         {&F8, 37, 23},
                         {&F8, m.viewport.cx, m.viewport.cy},
                         m.to,
                         full,
                         COLORONCOLOR,
                         m.window,
                         m.viewport});

    // The stretch mode a host's own context has unless it sets one.
    cases.push_back(
        {"default_mode_shrink_1bpp", {&F1, 40, 30}, {&F1, 24, 18}, {2, 1, 20, 15}, {0, 0, 40, 30}, 0});
    cases.push_back(
        {"default_mode_shrink_8bpp", {&F8, 40, 30}, {&F8, 24, 18}, {2, 1, 20, 15}, {0, 0, 40, 30}, 0});
    cases.push_back({"whiteonblack_shrink_1bpp",
                     {&F1, 40, 30},
                     {&F1, 24, 18},
                     {2, 1, 20, 15},
                     {0, 0, 40, 30},
                     WHITEONBLACK});
    cases.push_back(
        {"default_mode_enlarge_8bpp", {&F8, 20, 15}, {&F8, 44, 34}, {2, 1, 40, 30}, {0, 0, 20, 15}, 0});

    // Row order and source rectangles.
    cases.push_back({"top_down_source", {&F8, 37, -23}, {&F8, 37, 23}, full, full});
    cases.push_back({"top_down_target", {&F8, 37, 23}, {&F8, 37, -23}, full, full});
    cases.push_back({"top_down_both_scaled", {&F32Lib, 37, -23}, {&F8, 50, -30}, {2, 3, 45, 25}, full});
    cases.push_back({"source_part", {&F8, 37, 23}, {&F8, 37, 23}, {2, 3, 20, 10}, {5, 4, 20, 10}});
    cases.push_back({"source_part_top_down", {&F8, 37, -23}, {&F8, 37, 23}, {2, 3, 20, 10}, {5, 4, 20, 10}});
    cases.push_back({"source_part_scaled", {&F8, 37, 23}, {&F8, 40, 30}, {1, 1, 32, 18}, {3, 2, 16, 9}});
    cases.push_back(
        {"source_beyond_its_edges", {&F8, 37, 23}, {&F8, 40, 30}, {2, 2, 30, 20}, {20, 10, 30, 20}});
    cases.push_back(
        {"source_before_its_origin", {&F8, 37, 23}, {&F8, 40, 30}, {2, 2, 30, 20}, {-5, -3, 30, 20}});
    cases.push_back({"top_down_4bpp", {&F4, 37, -23}, {&F4, 37, -23}, full, full});

    // Mirroring by negative extents, and nothing at all.
    cases.push_back({"mirror_target_x", {&F8, 37, 23}, {&F8, 44, 30}, {40, 3, -37, 23}, full});
    cases.push_back({"mirror_target_y", {&F8, 37, 23}, {&F8, 44, 30}, {3, 27, 37, -23}, full});
    cases.push_back(
        {"mirror_source_x_scaled", {&F8, 37, 23}, {&F8, 44, 30}, {2, 2, 40, 25}, {36, 0, -37, 23}});
    cases.push_back({"zero_width", {&F8, 37, 23}, {&F8, 44, 30}, {2, 2, 0, 23}, full});
    cases.push_back({"zero_source_height", {&F8, 37, 23}, {&F8, 44, 30}, {2, 2, 37, 23}, {0, 0, 37, 0}});

    // Steep ratios, other stretch modes, other colour tables.
    cases.push_back({"shrink_100_to_7", {&F8, 100, 60}, {&F8, 10, 9}, {1, 1, 7, 6}, {0, 0, 100, 60}});
    cases.push_back({"enlarge_3_to_40", {&F8, 3, 2}, {&F8, 44, 30}, {2, 2, 40, 25}, {0, 0, 3, 2}});
    cases.push_back({"halftone_shrink_32lib",
                     {&F32Lib, 40, 30},
                     {&F32Lib, 24, 18},
                     {2, 1, 20, 15},
                     {0, 0, 40, 30},
                     HALFTONE});
    cases.push_back({"default_mode_shrink_32lib",
                     {&F32Lib, 40, 30},
                     {&F32Lib, 24, 18},
                     {2, 1, 20, 15},
                     {0, 0, 40, 30},
                     0});
    cases.push_back(
        {"default_mode_shrink_4bpp", {&F4, 40, 30}, {&F4, 24, 18}, {2, 1, 20, 15}, {0, 0, 40, 30}, 0});
    cases.push_back({"convert_1redblue_to_1", {&F1Colour, 37, 23}, {&F1, 37, 23}, full, full});
    cases.push_back({"convert_1_to_1redblue", {&F1, 37, 23}, {&F1Colour, 37, 23}, full, full});
    cases.push_back({"convert_1redblue_to_32lib", {&F1Colour, 37, 23}, {&F32Lib, 37, 23}, full, full});
    cases.push_back({"convert_8_to_8grey", {&F8, 37, 23}, {&F8Grey, 37, 23}, full, full});
    cases.push_back({"convert_8grey_to_1", {&F8Grey, 37, 23}, {&F1, 37, 23}, full, full});

    // Colour tables of palette indices, into the default palette of the
    // memory device context.
    for (const auto &[name, from, to, sourceUsage, targetUsage] :
         {std::tuple{"palette_indices_8_to_32lib", &F8, &F32Lib, DIB_PAL_COLORS, DIB_RGB_COLORS},
          std::tuple{"palette_indices_4_to_24", &F4, &F24, DIB_PAL_COLORS, DIB_RGB_COLORS},
          std::tuple{"palette_indices_1_to_8", &F1, &F8, DIB_PAL_COLORS, DIB_RGB_COLORS},
          std::tuple{"palette_indices_section_8_from_32lib", &F32Lib, &F8, DIB_RGB_COLORS, DIB_PAL_COLORS},
          std::tuple{"palette_indices_section_4_from_8", &F8, &F4, DIB_RGB_COLORS, DIB_PAL_COLORS}}) {
        Case c{name, {from, 37, 23}, {to, 37, 23}, full, full};
        c.sourceUsage = UINT(sourceUsage);
        c.targetUsage = UINT(targetUsage);
        cases.push_back(c);
    }
    cases.push_back({.name = "palette_indices_section_fresh",
                     .source = {&F8, 1, 1},
                     .target = {&F8, 9, 3},
                     .to = {},
                     .from = {},
                     .draw = false,
                     .targetUsage = DIB_PAL_COLORS});

    // Origins and a flipped viewport, which VornDIB_GetDC leaves alone but a
    // host's own context may carry.
    cases.push_back({.name = "anisotropic_origins",
                     .source = {&F8, 37, 23},
                     .target = {&F8, 50, 40},
                     .to = {3, 5, 37, 23},
                     .from = full,
                     .window = {64, 64},
                     .viewport = {50, 40},
                     .windowOrg = {-4, 6},
                     .viewportOrg = {2, 1}});
    cases.push_back({.name = "anisotropic_flipped_y",
                     .source = {&F8, 37, 23},
                     .target = {&F8, 50, 40},
                     .to = {3, 5, 37, 23},
                     .from = full,
                     .window = {50, 40},
                     .viewport = {50, -40},
                     .viewportOrg = {0, 40}});
    return cases;
}

bool Run(const Case &c, const std::string &folder) {
    std::vector<uint32_t> targetInfo = MakeInfo(c.target, c.targetUsage);
    HDC dc = CreateCompatibleDC(nullptr);
    void *bits = nullptr;
    HBITMAP section = CreateDIBSection(dc, reinterpret_cast<const BITMAPINFO *>(targetInfo.data()),
                                       c.targetUsage, &bits, nullptr, 0);
    if (!dc) {
        std::fprintf(stderr, "%s: no memory device context\n", c.name.c_str());
        return false;
    }
    if (!section || !bits || c.target.width <= 0 || c.target.height == 0) {
        // Refused, or made without pixels: a 1 x 1 record of which, for the
        // other side to match (-1 no section, -2 no pixel address, -3 made).
        DeleteDC(dc);
        if (section) DeleteObject(section);
        parity::BitmapFile refusal;
        refusal.width = 1;
        refusal.height = 1;
        refusal.bitCount = 8;
        refusal.result = !section ? -1 : !bits ? -2 : -3;
        refusal.rows.assign(4, 0);
        return parity::WriteBitmapFile(folder + "/" + c.name + ".bmp", refusal);
    }
    const size_t size = size_t(Stride(c.target)) * RowCount(c.target);
    parity::BitmapFile out;
    if (c.draw) {
        std::memset(bits, 0xA5, size); // a canary: what is not drawn keeps it
        HGDIOBJ previous = SelectObject(dc, section);
        if (c.stretchMode != 0) SetStretchBltMode(dc, c.stretchMode);
        if (c.window.cx != 0) {
            SetMapMode(dc, MM_ANISOTROPIC);
            SetWindowExtEx(dc, c.window.cx, c.window.cy, nullptr);
            SetViewportExtEx(dc, c.viewport.cx, c.viewport.cy, nullptr);
            SetWindowOrgEx(dc, c.windowOrg.x, c.windowOrg.y, nullptr);
            SetViewportOrgEx(dc, c.viewportOrg.x, c.viewportOrg.y, nullptr);
        }
        std::vector<uint32_t> sourceInfo = MakeInfo(c.source, c.sourceUsage);
        std::vector<uint8_t> sourceBits = SourcePixels(c.source);
        out.result = StretchDIBits(dc, c.to.x, c.to.y, c.to.w, c.to.h, c.from.x, c.from.y, c.from.w, c.from.h,
                                   sourceBits.data(), reinterpret_cast<const BITMAPINFO *>(sourceInfo.data()),
                                   c.sourceUsage, SRCCOPY);
#if defined(_WIN32)
        GdiFlush();
#endif
        SelectObject(dc, previous);
    }
    out.width = c.target.width;
    out.height = c.target.height;
    out.bitCount = c.target.format->bitCount;
    out.compression = c.target.format->compression;
    out.table.assign(targetInfo.begin() + 10, targetInfo.end());
    const auto *first = static_cast<const uint8_t *>(bits);
    out.rows.assign(first, first + size);
    DeleteDC(dc);
    DeleteObject(section);
    std::string path = folder + "/" + c.name + ".bmp";
    if (!parity::WriteBitmapFile(path, out)) {
        std::fprintf(stderr, "%s: cannot write %s\n", c.name.c_str(), path.c_str());
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: gdi_parity_draw FOLDER\n");
        return 2;
    }
    int failures = 0;
    for (const Case &c : Cases())
        failures += Run(c, argv[1]) ? 0 : 1;
    return failures == 0 ? 0 : 1;
}
