// GDI objects: memory DCs, DIB sections, selection, deletion, stretch and
// mapping modes, palettes and rectangles, with the failure values Windows
// documents for foreign and deleted handles.
#include <vornfilm/platform.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// The extra words start right behind the header, where a BITMAPINFO keeps its colour table, so
// header and table travel as one block. 256 words hold a full 8-bit table, and left at zero they
// make it all black.
struct Info {
    BITMAPINFOHEADER header{};
    uint32_t extra[256]{}; // colour table or masks
    Info(LONG width, LONG height, WORD bits, DWORD compression = BI_RGB) {
        header.biSize = sizeof(BITMAPINFOHEADER);
        header.biWidth = width;
        header.biHeight = height;
        header.biPlanes = 1;
        header.biBitCount = bits;
        header.biCompression = compression;
    }
    // The cast relies on header being the first member. The pointer lasts as long as this object,
    // so a temporary Info serves for one call expression and no longer.
    const BITMAPINFO *Get() const { return reinterpret_cast<const BITMAPINFO *>(this); }
};

// Takes a null bits when the caller doesn't need the pixels; the address then goes into a local
// and is dropped. The caller owns the returned bitmap and ends it with DeleteObject.
HBITMAP Section(const Info &info, void **bits = nullptr) {
    void *ignored = nullptr;
    return CreateDIBSection(nullptr, info.Get(), DIB_RGB_COLORS, bits != nullptr ? bits : &ignored, nullptr,
                            0);
}

TEST(GdiObjects, NewDcHoldsAStockMonochromeBitmap) {
    const HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    const HBITMAP section = Section(Info(4, 4, 8));
    // SelectObject returns the object that was selected before, which is how a new DC's stock
    // bitmap comes to light.
    const HGDIOBJ stock = SelectObject(dc, section);
    ASSERT_NE(stock, nullptr);
    EXPECT_NE(stock, static_cast<HGDIOBJ>(section));
    // Putting the stock bitmap back checks the current selection and also frees the section, which
    // could not go into the second DC while this one held it.
    EXPECT_EQ(SelectObject(dc, stock), static_cast<HGDIOBJ>(section));
    // The same stock bitmap sits in every new DC and survives DeleteObject.
    const HDC other = CreateCompatibleDC(dc);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(SelectObject(other, section), stock);
    // The deletion reports success yet destroys nothing: the next line selects the same handle
    // again.
    EXPECT_EQ(DeleteObject(stock), TRUE);
    EXPECT_EQ(SelectObject(other, stock), static_cast<HGDIOBJ>(section));
    EXPECT_EQ(DeleteDC(other), TRUE);
    EXPECT_EQ(DeleteDC(dc), TRUE);
    // The section left its last DC when the stock bitmap was put back, so this deletion takes
    // effect at once.
    EXPECT_EQ(DeleteObject(section), TRUE);
}

// A bitmap can sit in one DC at a time. A refused selection leaves the DC as it was, which shows
// further down when b still gives back its stock bitmap.
TEST(GdiObjects, SelectedBitmapIsHeldByOneDc) {
    const HDC a = CreateCompatibleDC(nullptr);
    const HDC b = CreateCompatibleDC(nullptr);
    const HBITMAP section = Section(Info(2, 2, 32));
    const HGDIOBJ stock = SelectObject(a, section);
    ASSERT_NE(stock, nullptr);
    EXPECT_EQ(SelectObject(b, section), nullptr) << "already selected into another DC";
    // Here the previous object is the section itself, so success returns its own handle and not
    // null.
    EXPECT_EQ(SelectObject(a, section), static_cast<HGDIOBJ>(section)) << "reselecting into its own DC";
    // The DC goes while the section is still selected; the bitmap must outlive it, because the
    // lines below go on using it.
    EXPECT_EQ(DeleteDC(a), TRUE);
    // Deleting the DC set the bitmap free.
    EXPECT_EQ(SelectObject(b, section), stock);
    EXPECT_EQ(SelectObject(b, stock), static_cast<HGDIOBJ>(section));
    EXPECT_EQ(DeleteObject(section), TRUE);
    EXPECT_EQ(DeleteObject(section), FALSE) << "gone";
    EXPECT_EQ(DeleteDC(b), TRUE);
}

// Deleting a selected bitmap succeeds but is put off until the bitmap leaves its DC. Both ways of
// leaving are tried, since either one has to finish the pending deletion.
TEST(GdiObjects, BitmapDeletedWhileSelectedGoesWhenItLeaves) {
    struct Case {
        const char *name;
        bool byDeleteDc; // else by selecting another bitmap
    };
    for (const Case c : {Case{"left by DeleteDC", true}, Case{"left by SelectObject", false}}) {
        const HDC dc = CreateCompatibleDC(nullptr);
        void *bits = nullptr;
        const HBITMAP section = Section(Info(2, 2, 8), &bits);
        const HGDIOBJ stock = SelectObject(dc, section);
        EXPECT_EQ(DeleteObject(section), TRUE) << c.name;
        // Still there while selected: drawing into it works and it is still the selection.
        const uint8_t white[4] = {0xFF, 0xFF, 0xFF, 0};
        // One 24-bit pixel fills a row of ((1 * 24 + 31) / 32) * 4 = 4 bytes, so the fourth byte
        // of white is padding. The expected result of 1 is the source's line count.
        Info source(1, 1, 24);
        EXPECT_EQ(StretchDIBits(dc, 0, 0, 1, 1, 0, 0, 1, 1, white, source.Get(), DIB_RGB_COLORS, SRCCOPY), 1)
            << c.name;
        if (c.byDeleteDc) {
            EXPECT_EQ(DeleteDC(dc), TRUE);
        } else {
            // The handle must still be returned as the previous selection although its deletion is
            // pending; this call is also what completes that deletion.
            EXPECT_EQ(SelectObject(dc, stock), static_cast<HGDIOBJ>(section)) << c.name;
            DeleteDC(dc);
        }
        EXPECT_EQ(DeleteObject(section), FALSE) << c.name << ": gone once it left";
        // A fresh DC rules out that the refusal comes from the old DC's state.
        const HDC other = CreateCompatibleDC(nullptr);
        EXPECT_EQ(SelectObject(other, section), nullptr) << c.name;
        DeleteDC(other);
    }
}

TEST(GdiObjects, ForeignAndDeletedHandlesAreRefused) {
    const HDC dc = CreateCompatibleDC(nullptr);
    const HBITMAP section = Section(Info(2, 2, 8));
    const HDC deletedDc = CreateCompatibleDC(nullptr);
    DeleteDC(deletedDc);
    const HBITMAP deletedBitmap = Section(Info(2, 2, 8));
    DeleteObject(deletedBitmap);
    int local = 0;
    // A stack address that no create call returned. Refusing it means checking a handle before
    // using what it points to.
    const auto foreign = reinterpret_cast<HDC>(&local);
    SIZE size{};
    POINT point{};
    // Four kinds of wrong DC: deleted, foreign, null, and a live handle of another type. Each
    // setter and getter must answer with its failure value.
    for (const HDC bad : {deletedDc, foreign, static_cast<HDC>(nullptr), reinterpret_cast<HDC>(section)}) {
        EXPECT_EQ(DeleteDC(bad), FALSE);
        // The section is live and unselected, so a null result can come only from the bad DC.
        EXPECT_EQ(SelectObject(bad, section), nullptr);
        // Null is a valid argument here, as the other tests use it, so the null round passes the
        // deleted DC instead.
        EXPECT_EQ(CreateCompatibleDC(bad == nullptr ? deletedDc : bad), nullptr);
        EXPECT_EQ(SetStretchBltMode(bad, COLORONCOLOR), 0);
        EXPECT_EQ(GetStretchBltMode(bad), 0);
        EXPECT_EQ(SetMapMode(bad, MM_TEXT), 0);
        EXPECT_EQ(GetMapMode(bad), 0);
        EXPECT_EQ(SetWindowExtEx(bad, 2, 2, &size), FALSE);
        EXPECT_EQ(SetViewportExtEx(bad, 2, 2, &size), FALSE);
        EXPECT_EQ(SetWindowOrgEx(bad, 2, 2, &point), FALSE);
        EXPECT_EQ(SetViewportOrgEx(bad, 2, 2, &point), FALSE);
    }
    // A DC counts as a bad object too: it can't be selected or removed with DeleteObject. The real
    // DC survives the attempt, as the last line of the test shows by deleting it.
    for (const HGDIOBJ bad : {static_cast<HGDIOBJ>(deletedBitmap), static_cast<HGDIOBJ>(&local),
                              static_cast<HGDIOBJ>(dc), static_cast<HGDIOBJ>(nullptr)}) {
        EXPECT_EQ(SelectObject(dc, bad), nullptr);
        EXPECT_EQ(DeleteObject(bad), FALSE);
    }
    // With a real palette this call would return the entry count, so 0 shows that the handle's
    // type was checked.
    EXPECT_EQ(GetPaletteEntries(reinterpret_cast<HPALETTE>(section), 0, 0, nullptr), 0u);
    EXPECT_EQ(DeleteObject(section), TRUE);
    EXPECT_EQ(DeleteDC(dc), TRUE);
}

TEST(GdiObjects, DibSectionFormats) {
    struct Case {
        const char *name;
        LONG width, height;
        WORD bits;
        DWORD compression;
        bool valid;
    };
    const Case cases[] = {
        {"1 bit", 9, 3, 1, BI_RGB, true},
        {"4 bits", 9, 3, 4, BI_RGB, true},
        {"8 bits top-down", 9, -3, 8, BI_RGB, true},
        {"16 bits", 9, 3, 16, BI_RGB, true},
        {"16 bits with masks", 9, 3, 16, BI_BITFIELDS, true},
        {"24 bits", 9, 3, 24, BI_RGB, true},
        {"32 bits with masks", 9, 3, 32, BI_BITFIELDS, true},
        {"24 bits with masks", 9, 3, 24, BI_BITFIELDS, false},
        {"8 bits with masks", 9, 3, 8, BI_BITFIELDS, false},
        {"2 bits", 9, 3, 2, BI_RGB, false},
        {"no depth", 9, 3, 0, BI_RGB, false},
        {"zero width", 0, 3, 8, BI_RGB, false},
        {"negative width", -9, 3, 8, BI_RGB, false},
        {"zero height", 9, 0, 8, BI_RGB, false},
        {"run-length compressed", 9, 3, 8, 1, false},
        {"over 2 GiB", 65536, 65536, 32, BI_RGB, false},
    };
    for (const Case &c : cases) {
        Info info(c.width, c.height, c.bits, c.compression);
        // These words act as 5-5-5 masks in the BI_BITFIELDS cases. At 8 bits or fewer they are
        // merely the first three table entries.
        info.extra[0] = 0x7C00;
        info.extra[1] = 0x03E0;
        info.extra[2] = 0x001F;
        // Starts out non-null so that a failing call has to clear it for the check below to pass.
        void *bits = &info; // must be cleared on failure
        const HBITMAP section = Section(info, &bits);
        EXPECT_EQ(section != nullptr, c.valid) << c.name;
        EXPECT_EQ(bits != nullptr, c.valid) << c.name;
        if (section == nullptr) continue;
        // Zero-filled pixel memory of the whole stride-aligned image, ours to write.
        const size_t stride = ((static_cast<size_t>(c.width) * c.bits + 31) / 32) * 4;
        const size_t bytes = stride * static_cast<size_t>(c.height < 0 ? -c.height : c.height);
        const auto *p = static_cast<uint8_t *>(bits);
        for (size_t i = 0; i < bytes; ++i)
            ASSERT_EQ(p[i], 0) << c.name;
        // Writes the full extent, so the section must really own stride times rows of writable
        // memory.
        std::memset(bits, 0xFF, bytes);
        EXPECT_EQ(DeleteObject(section), TRUE) << c.name;
    }
    // From here a valid 4 x 4 header is spoiled one field at a time. The edits accumulate, so a
    // field must be put right before the next one is tested.
    Info info(4, 4, 8);
    EXPECT_EQ(CreateDIBSection(nullptr, nullptr, DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(CreateDIBSection(nullptr, info.Get(), DIB_PAL_COLORS, nullptr, nullptr, 0), nullptr);
    info.header.biSize = 12;
    EXPECT_EQ(CreateDIBSection(nullptr, info.Get(), DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);
    // Restores the true header size; otherwise the plane checks below would fail for the wrong
    // reason.
    info.header.biSize = 40;
    info.header.biPlanes = 0;
    EXPECT_EQ(CreateDIBSection(nullptr, info.Get(), DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);
    info.header.biPlanes = 2; // two planes of 8 bits still make 16
    const HBITMAP twoPlanes = CreateDIBSection(nullptr, info.Get(), DIB_RGB_COLORS, nullptr, nullptr, 0);
    EXPECT_NE(twoPlanes, nullptr);
    DeleteObject(twoPlanes);
    // Three planes of 8 bits would make 24, a depth accepted on its own, but the call is still
    // refused.
    info.header.biPlanes = 3;
    EXPECT_EQ(CreateDIBSection(nullptr, info.Get(), DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);
    // The green mask, extra[1], stays zero while red and blue are set, and one empty mask is
    // enough for a refusal.
    Info noGreen(4, 4, 16, BI_BITFIELDS);
    noGreen.extra[0] = 0x7C00;
    noGreen.extra[2] = 0x001F;
    EXPECT_EQ(CreateDIBSection(nullptr, noGreen.Get(), DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);
}

// The setter returns the mode it replaces, so each call checks the one before. Zero means failure,
// and 0 and 5 lie just outside the valid modes 1 to 4.
TEST(GdiObjects, StretchModeDefaultsToBlackOnWhite) {
    const HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(GetStretchBltMode(dc), BLACKONWHITE);
    EXPECT_EQ(SetStretchBltMode(dc, COLORONCOLOR), BLACKONWHITE);
    EXPECT_EQ(SetStretchBltMode(dc, HALFTONE), COLORONCOLOR);
    EXPECT_EQ(SetStretchBltMode(dc, 0), 0);
    EXPECT_EQ(SetStretchBltMode(dc, 5), 0);
    // The two refused calls left the last valid mode in place.
    EXPECT_EQ(GetStretchBltMode(dc), HALFTONE);
    DeleteDC(dc);
}

TEST(GdiObjects, MappingModesAndExtents) {
    const HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(GetMapMode(dc), MM_TEXT);
    SIZE size{};
    // MM_TEXT ignores extents but reports them.
    EXPECT_EQ(SetWindowExtEx(dc, 640, 512, &size), TRUE);
    EXPECT_EQ(size.cx, 1);
    EXPECT_EQ(size.cy, 1);
    EXPECT_EQ(SetMapMode(dc, MM_ANISOTROPIC), MM_TEXT);
    EXPECT_EQ(SetWindowExtEx(dc, 640, 512, &size), TRUE);
    EXPECT_EQ(size.cx, 1) << "the MM_TEXT extents were not changed";
    EXPECT_EQ(SetWindowExtEx(dc, 320, 256, &size), TRUE);
    EXPECT_EQ(size.cx, 640);
    EXPECT_EQ(size.cy, 512);
    EXPECT_EQ(SetViewportExtEx(dc, 0, 5, &size), FALSE) << "a zero extent is refused";
    // A null pointer for the old extents is allowed. The values set here are read back by the next
    // call, negative sign included.
    EXPECT_EQ(SetViewportExtEx(dc, -7, 5, nullptr), TRUE);
    EXPECT_EQ(SetViewportExtEx(dc, 7, 5, &size), TRUE);
    EXPECT_EQ(size.cx, -7);
    EXPECT_EQ(size.cy, 5);
    EXPECT_EQ(SetMapMode(dc, MM_ANISOTROPIC), MM_ANISOTROPIC);
    EXPECT_EQ(SetWindowExtEx(dc, 1, 1, &size), TRUE);
    EXPECT_EQ(size.cx, 320) << "reselecting MM_ANISOTROPIC keeps the extents";
    EXPECT_EQ(SetMapMode(dc, MM_TEXT), MM_ANISOTROPIC);
    // The viewport was 7 x 5 before the switch to MM_TEXT, so getting 1 back proves the reset.
    EXPECT_EQ(SetViewportExtEx(dc, 3, 3, &size), TRUE);
    EXPECT_EQ(size.cx, 1) << "MM_TEXT resets the extents";
    // Modes run from 1 to 8, so 0 and 9 test both ends; a refusal returns 0 and keeps the mode.
    EXPECT_EQ(SetMapMode(dc, 0), 0);
    EXPECT_EQ(SetMapMode(dc, 9), 0);
    EXPECT_EQ(GetMapMode(dc), MM_TEXT);

    POINT point{};
    // Unlike extents, origins can be changed in MM_TEXT. Each call hands back the origin that the
    // call before it stored.
    EXPECT_EQ(SetWindowOrgEx(dc, 10, 20, &point), TRUE);
    EXPECT_EQ(point.x, 0);
    EXPECT_EQ(SetWindowOrgEx(dc, 1, 2, &point), TRUE);
    EXPECT_EQ(point.x, 10);
    EXPECT_EQ(point.y, 20);
    EXPECT_EQ(SetViewportOrgEx(dc, -5, 6, nullptr), TRUE);
    EXPECT_EQ(SetViewportOrgEx(dc, 0, 0, &point), TRUE);
    EXPECT_EQ(point.x, -5);
    EXPECT_EQ(point.y, 6);
    DeleteDC(dc);
}

TEST(GdiObjects, PalettesCopyTheirEntries) {
    // LOGPALETTE already includes one entry, so adding three leaves room to spare for the three
    // that are filled.
    std::vector<uint8_t> storage(sizeof(LOGPALETTE) + 3 * sizeof(PALETTEENTRY));
    auto *logical = reinterpret_cast<LOGPALETTE *>(storage.data());
    logical->palVersion = 0x300;
    logical->palNumEntries = 3;
    for (BYTE i = 0; i < 3; ++i)
        logical->palPalEntry[i] = PALETTEENTRY{i, BYTE(i + 10), BYTE(i + 20), PC_NOCOLLAPSE};
    const HPALETTE palette = CreatePalette(logical);
    ASSERT_NE(palette, nullptr);
    logical->palPalEntry[1].peRed = 99; // the palette keeps its own copy
    PALETTEENTRY out[4]{};
    EXPECT_EQ(GetPaletteEntries(palette, 0, 0, nullptr), 3u);
    // Four entries are asked for from index 1 of 3, so entries 1 and 2 are copied. Entry 1 still
    // has red 1, not the 99 written after creation.
    EXPECT_EQ(GetPaletteEntries(palette, 1, 4, out), 2u);
    EXPECT_EQ(out[0].peRed, 1);
    EXPECT_EQ(out[0].peGreen, 11);
    EXPECT_EQ(out[1].peBlue, 22);
    EXPECT_EQ(out[1].peFlags, PC_NOCOLLAPSE);
    EXPECT_EQ(GetPaletteEntries(palette, 3, 1, out), 0u);
    // The start index plays no part when the count is zero: the answer is the full 3, not the 2
    // entries left from index 1.
    EXPECT_EQ(GetPaletteEntries(palette, 1, 0, out), 3u) << "a count of zero asks for the size";
    EXPECT_EQ(GetPaletteEntries(palette, 1, 9, nullptr), 2u) << "no buffer: the count, cut to the entries";
    const HDC dc = CreateCompatibleDC(nullptr);
    EXPECT_EQ(SelectObject(dc, palette), nullptr) << "palettes are not selected with SelectObject";
    DeleteDC(dc);
    EXPECT_EQ(DeleteObject(palette), TRUE);
    EXPECT_EQ(GetPaletteEntries(palette, 0, 0, nullptr), 0u);
    EXPECT_EQ(CreatePalette(nullptr), nullptr);
}

TEST(GdiRect, IntersectRect) {
    struct Case {
        RECT a, b, want;
        BOOL overlap;
    };
    const Case cases[] = {
        {{0, 0, 10, 10}, {5, 5, 20, 20}, {5, 5, 10, 10}, TRUE},
        {{-3, 2, 4, 9}, {0, 0, 100, 100}, {0, 2, 4, 9}, TRUE},
        {{0, 0, 10, 10}, {10, 0, 20, 10}, {0, 0, 0, 0}, FALSE}, // touching edges do not overlap
        {{0, 0, 10, 10}, {0, 10, 10, 20}, {0, 0, 0, 0}, FALSE},
        {{5, 5, 5, 9}, {0, 0, 10, 10}, {0, 0, 0, 0}, FALSE}, // empty source
        {{0, 0, 10, 10}, {8, 8, 2, 2}, {0, 0, 0, 0}, FALSE}, // inverted source
        {{0, 0, 10, 10}, {2, 3, 4, 5}, {2, 3, 4, 5}, TRUE},
    };
    for (const Case &c : cases) {
        // Filled with sevens so that a rectangle without overlap has to be written as zeros, not
        // just left alone.
        RECT out{7, 7, 7, 7};
        EXPECT_EQ(IntersectRect(&out, &c.a, &c.b), c.overlap);
        EXPECT_EQ(std::memcmp(&out, &c.want, sizeof out), 0)
            << out.left << "," << out.top << "," << out.right << "," << out.bottom;
        // The destination is also the first source here, so the result must not depend on a field
        // that has already been overwritten.
        RECT alias = c.a;
        EXPECT_EQ(IntersectRect(&alias, &alias, &c.b), c.overlap);
        EXPECT_EQ(std::memcmp(&alias, &c.want, sizeof alias), 0);
    }
    RECT r{};
    EXPECT_EQ(IntersectRect(nullptr, &r, &r), FALSE);
    EXPECT_EQ(SetRect(&r, 1, 2, 3, 4), TRUE);
    // Each field gets its own decimal digit, 1 + 20 + 300 + 4000 = 4321, so swapped fields change
    // the sum.
    EXPECT_EQ(r.left + r.top * 10 + r.right * 100 + r.bottom * 1000, 4321);
    EXPECT_EQ(SetRect(nullptr, 1, 2, 3, 4), FALSE);
}

} // namespace
