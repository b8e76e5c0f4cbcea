// A bitmap's memory device context: its mapping, nesting, the stretch mode
// it sets and restores, and what happens with unpaired or late calls.
#include "support/image_fixtures.hpp"

#include <gtest/gtest.h>

namespace {

using image_test::Bitmap;
using image_test::Palette;

// SetWindowExtEx hands back the previous extent through its last argument, so the extent is read
// by swapping in 1 x 1 and then putting the old value back. The context ends as it began, which
// lets a test go on using it.
SIZE WindowExt(HDC dc) {
    SIZE size{};
    SetWindowExtEx(dc, 1, 1, &size);
    SetWindowExtEx(dc, size.cx, size.cy, nullptr);
    return size;
}

// The same swap for the viewport extent, restored in the same way.
SIZE ViewportExt(HDC dc) {
    SIZE size{};
    SetViewportExtEx(dc, 1, 1, &size);
    SetViewportExtEx(dc, size.cx, size.cy, nullptr);
    return size;
}

TEST(DeviceContext, MappingFromTheTwoSizes) {
    // pw x ph is the pixel size and dw x dh the display size. Where they differ, the window takes
    // the display size and the viewport the pixel size: with 640 x 256 pixels shown at 640 x 512,
    // logical y = 512 maps to device row 256.
    struct Case {
        const char *name;
        int32_t pw, ph, dw, dh;
        int mode;
        SIZE window, viewport;
    };
    const Case cases[] = {
        {"equal sizes", 320, 256, 320, 256, MM_TEXT, {1, 1}, {1, 1}},
        {"doubled height", 640, 256, 640, 512, MM_ANISOTROPIC, {640, 512}, {640, 256}},
        {"halved width", 640, 256, 320, 256, MM_ANISOTROPIC, {320, 256}, {640, 256}},
        {"zero display width stands for the pixel width", 64, 32, 0, 64, MM_ANISOTROPIC, {64, 64}, {64, 32}},
        {"zero display size", 64, 32, 0, 0, MM_TEXT, {1, 1}, {1, 1}},
    };
    for (const Case &c : cases) {
        Palette palette({}, 8);
        Bitmap b(c.pw, c.ph, c.dw, c.dh, 8, &palette.p);
        const HDC dc = VornDIB_GetDC(&b.d);
        ASSERT_NE(dc, nullptr) << c.name;
        EXPECT_EQ(b.d.dc, dc) << c.name;
        EXPECT_EQ(GetMapMode(dc), c.mode) << c.name;
        const SIZE window = WindowExt(dc), viewport = ViewportExt(dc);
        EXPECT_EQ(window.cx, c.window.cx) << c.name;
        EXPECT_EQ(window.cy, c.window.cy) << c.name;
        EXPECT_EQ(viewport.cx, c.viewport.cx) << c.name;
        EXPECT_EQ(viewport.cy, c.viewport.cy) << c.name;
        EXPECT_EQ(GetStretchBltMode(dc), COLORONCOLOR) << c.name;
        EXPECT_EQ(VornDIB_ReleaseDC(&b.d), TRUE) << c.name;
    }
}

// ReleaseDC returns the count still held, or TRUE when it deletes the context. With two holds both
// calls therefore return 1, and only dc and dcRefCount tell them apart.
TEST(DeviceContext, CallsNestAndTheLastReleaseDeletes) {
    Palette palette({}, 8);
    Bitmap b(16, 16, 16, 16, 8, &palette.p);
    const HDC first = VornDIB_GetDC(&b.d);
    // The mapping is set afresh on every GetDC.
    SetMapMode(first, MM_ANISOTROPIC);
    const HDC second = VornDIB_GetDC(&b.d);
    EXPECT_EQ(second, first);
    EXPECT_EQ(GetMapMode(first), MM_TEXT);
    EXPECT_EQ(b.d.dcRefCount, 2);
    EXPECT_EQ(VornDIB_ReleaseDC(&b.d), 1);
    EXPECT_EQ(GetMapMode(first), MM_TEXT) << "still held";
    EXPECT_EQ(VornDIB_ReleaseDC(&b.d), TRUE);
    EXPECT_EQ(b.d.dc, nullptr);
    EXPECT_EQ(b.d.dcRefCount, 0);
    // GetMapMode returns 0 only on failure (MM_TEXT is 1), so a handle that answered before and
    // now gives 0 no longer exists.
    EXPECT_EQ(GetMapMode(first), 0) << "deleted";
    // The section came back out of the DC, so it can be deleted.
    const HBITMAP section = b.d.bitmapHandle;
    VornDIB_Discard(&b.d);
    // DeleteObject also fails for a bitmap still selected into a context, but the checks above
    // have already shown that the context is gone.
    EXPECT_EQ(DeleteObject(section), FALSE) << "already deleted by Discard";
}

TEST(DeviceContext, UnpairedReleaseDoesNothing) {
    Palette palette({}, 8);
    Bitmap b(4, 4, 4, 4, 8, &palette.p);
    EXPECT_EQ(VornDIB_ReleaseDC(&b.d), 0);
    EXPECT_EQ(b.d.dcRefCount, 0);
    const HDC dc = VornDIB_GetDC(&b.d);
    EXPECT_EQ(b.d.dcRefCount, 1);
    EXPECT_EQ(VornDIB_ReleaseDC(&b.d), TRUE);
    EXPECT_EQ(VornDIB_ReleaseDC(&b.d), 0);
    EXPECT_EQ(b.d.dcRefCount, 0);
    EXPECT_EQ(GetMapMode(dc), 0);
}

TEST(DeviceContext, DiscardOrCreateWhileHeldEndsTheContext) {
    for (bool recreate : {false, true}) {
        Palette palette({}, 8);
        Bitmap b(4, 4, 4, 4, 8, &palette.p);
        const HDC dc = VornDIB_GetDC(&b.d);
        // A second hold, so that the teardown must take the count from 2 straight to 0 and not
        // just lower it by one.
        VornDIB_GetDC(&b.d);
        const HBITMAP section = b.d.bitmapHandle;
        if (recreate)
            VornDIB_Create(&b.d, 8, 8, 8, 8, 8, &palette.p);
        else
            EXPECT_EQ(VornDIB_Discard(&b.d), 0);
        EXPECT_EQ(b.d.dcRefCount, 0);
        EXPECT_EQ(b.d.dc, nullptr);
        EXPECT_EQ(GetMapMode(dc), 0) << "the context is deleted";
        EXPECT_EQ(DeleteObject(section), FALSE) << "and the section with it";
        // Both holds ended with the context, so a release that comes late counts as unpaired.
        EXPECT_EQ(VornDIB_ReleaseDC(&b.d), 0);
    }
}

TEST(DeviceContext, DrawingThroughItReachesASectionButNotAFallbackBlock) {
    // One white pixel drawn through the context, at 8 bits (a section) and at
    // 24 bits (masks Windows refuses, so the fixed block).
    const uint8_t whiteBits[4] = {0xFF, 0xFF, 0xFF, 0};
    BITMAPINFOHEADER white{};
    white.biSize = 40;
    white.biWidth = 1;
    white.biHeight = 1;
    white.biPlanes = 1;
    white.biBitCount = 24;
    for (uint32_t bits : {8u, 24u}) {
        // Two words, black then white. The 8-bit bitmap matches drawn colours against them, so
        // white is stored as index 1.
        Palette palette({0x00000000u, 0xFFFFFF00u}, 1);
        Bitmap b(2, 2, 2, 2, bits, bits == 8 ? &palette.p : nullptr);
        VornDIB_Clear(&b.d, 0);
        const auto before = b.Snapshot();
        const HDC dc = VornDIB_GetDC(&b.d);
        ASSERT_NE(dc, nullptr);
        // The result is the number of lines copied. It is 1 at both depths, so only the pixels
        // show whether the drawing arrived.
        EXPECT_EQ(StretchDIBits(dc, 1, 0, 1, 1, 0, 0, 1, 1, whiteBits, reinterpret_cast<BITMAPINFO *>(&white),
                                DIB_RGB_COLORS, SRCCOPY),
                  1);
        VornDIB_ReleaseDC(&b.d);
        if (bits == 8) {
            EXPECT_EQ(image_test::GetPixel(b, 1, 0), 1u) << "white is entry 1";
            EXPECT_EQ(image_test::GetPixel(b, 0, 0), 0u);
        } else {
            EXPECT_EQ(b.Snapshot(), before);
        }
    }
}

} // namespace
