// The workspace a bitmap keeps between calls: kept while large enough, made
// anew when not, and lying beside the bitmap's header, table and pixels
// without touching them, in a section's header block and in a fallback block.
#include <vornfilm/vornfilm.h>

#include "image/bitmap_workspace.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using vornfilm::image::BitmapWorkspaceOf;
using vornfilm::image::HeldWorkspace;

void Fill(void *block, size_t bytes, uint8_t seed) {
    auto *at = static_cast<uint8_t *>(block);
    for (size_t i = 0; i < bytes; ++i)
        at[i] = static_cast<uint8_t>(seed + i * 7);
}

bool Holds(const void *block, size_t bytes, uint8_t seed) {
    const auto *at = static_cast<const uint8_t *>(block);
    for (size_t i = 0; i < bytes; ++i)
        if (at[i] != static_cast<uint8_t>(seed + i * 7)) return false;
    return true;
}

TEST(BitmapWorkspace, KeptWhileLargeEnoughBesideTheBitmapsOwnBytes) {
    // 24 bits has no section: header, table and pixels share the fallback block.
    for (const uint32_t bits : {1u, 8u, 32u, 24u}) {
        VornDIBPalette palette;
        VornDIBPalette_Init(&palette);
        VornDIBPalette_Create(&palette, nullptr, bits <= 8 ? static_cast<int32_t>(bits) : 8, 0);
        VornDIB dib;
        VornDIB_Init(&dib);
        VornDIB_Create(&dib, 13, 7, 13, 7, bits, &palette);
        ASSERT_NE(dib.pixels, nullptr) << bits;
        EXPECT_EQ(dib.fallbackBlock != nullptr, bits == 24) << bits;
        VornDIB_Clear(&dib, 1);
        const size_t headerBytes = 40 + 4 * (bits > 8 ? 3 : (1u << bits));
        const auto *header = reinterpret_cast<const uint8_t *>(dib.header);
        const std::vector<uint8_t> headerBefore(header, header + headerBytes);
        const std::vector<uint8_t> pixelsBefore(dib.pixels, dib.pixels + dib.header->biSizeImage);

        EXPECT_EQ(HeldWorkspace(dib).block, nullptr) << bits;
        void *const small = BitmapWorkspaceOf(dib, 100);
        ASSERT_NE(small, nullptr) << bits;
        Fill(small, 100, 3);
        EXPECT_EQ(HeldWorkspace(dib).block, small) << bits;
        EXPECT_EQ(HeldWorkspace(dib).bytes, 100u) << bits;
        // Asking for no more than it holds gives the same block, contents and all.
        EXPECT_EQ(BitmapWorkspaceOf(dib, 60), small) << bits;
        EXPECT_EQ(BitmapWorkspaceOf(dib, 100), small) << bits;
        EXPECT_TRUE(Holds(small, 100, 3)) << bits;
        // More: a block of the new size, which then serves smaller requests.
        void *const large = BitmapWorkspaceOf(dib, 5000);
        ASSERT_NE(large, nullptr) << bits;
        Fill(large, 5000, 9);
        EXPECT_EQ(HeldWorkspace(dib).bytes, 5000u) << bits;
        EXPECT_EQ(BitmapWorkspaceOf(dib, 200), large) << bits;
        EXPECT_TRUE(Holds(large, 5000, 9)) << bits;

        EXPECT_EQ(std::vector<uint8_t>(header, header + headerBytes), headerBefore) << bits;
        EXPECT_EQ(std::vector<uint8_t>(dib.pixels, dib.pixels + dib.header->biSizeImage), pixelsBefore)
            << bits;
        // Discard frees the workspace with the bitmap (the sanitizer build
        // reports it otherwise), and a record without a bitmap has none.
        VornDIB_Discard(&dib);
        EXPECT_EQ(HeldWorkspace(dib).block, nullptr) << bits;
        EXPECT_EQ(BitmapWorkspaceOf(dib, 10), nullptr) << bits;
        VornDIBPalette_Discard(&palette);
    }
}

} // namespace
