// Global and local memory as the library relies on it, and as a host may
// misuse it.
#if defined(_WIN32)
#include <windows.h>
#else
#include <vornfilm/platform.h>
#endif

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Follows one block through its life: two locks give the same address and a count of 2, and two
// unlocks bring the count back to 0.
TEST(GlobalMemory, MovableHandleIsNotTheAddressAndLocksNest) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 100);
    ASSERT_NE(block, nullptr);
    auto *first = static_cast<unsigned char *>(GlobalLock(block));
    ASSERT_NE(first, nullptr);
    EXPECT_NE(static_cast<void *>(first), block);
    auto *second = static_cast<unsigned char *>(GlobalLock(block));
    EXPECT_EQ(first, second);
    // The count is the low byte of the flags, so the mask strips the other bits before comparing.
    EXPECT_EQ(GlobalFlags(block) & GMEM_LOCKCOUNT, 2u);
    std::memset(first, 0xAB, 100);
    EXPECT_NE(GlobalUnlock(block), FALSE); // still locked once
    EXPECT_EQ(GlobalUnlock(block), FALSE); // now unlocked
    EXPECT_EQ(GlobalFlags(block) & GMEM_LOCKCOUNT, 0u);
    // At least 100, since an allocator may round a request up.
    EXPECT_GE(GlobalSize(block), 100u);
    EXPECT_EQ(GlobalFree(block), nullptr);
}

// With a fixed block the handle can be used as a pointer directly; locking it hands back the same
// value.
TEST(GlobalMemory, FixedBlockIsItsOwnAddress) {
    HGLOBAL block = GlobalAlloc(GMEM_FIXED, 16);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GlobalLock(block), static_cast<void *>(block));
    EXPECT_GE(GlobalSize(block), 16u);
    EXPECT_EQ(GlobalFree(block), nullptr);
}

TEST(GlobalMemory, ZeroInitAndDdeShareAreAccepted) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_ZEROINIT, 64);
    ASSERT_NE(block, nullptr);
    auto *bytes = static_cast<unsigned char *>(GlobalLock(block));
    ASSERT_NE(bytes, nullptr);
    // Read while the lock is held, because a movable block's address is only good until its
    // unlock.
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(bytes[i], 0) << i;
    GlobalUnlock(block);
    GlobalFree(block);
}

TEST(GlobalMemory, LockedBlockCanBeFreed) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 8);
    // Leaves the count at 1 on purpose: the free must succeed without a matching unlock.
    ASSERT_NE(GlobalLock(block), nullptr);
    EXPECT_EQ(GlobalFree(block), nullptr);
}

TEST(GlobalMemory, ZeroByteBlockHasSizeZero) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 0);
    // A size of 0 is also the answer for a refused handle, so the non-null check shows that this
    // block exists.
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(GlobalSize(block), 0u);
    GlobalFree(block);
}

#if !defined(_WIN32)
// Windows may fault on these; our platform refuses them.
TEST(GlobalMemory, ForeignAndFreedHandlesAreRefused) {
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 8);
    ASSERT_EQ(GlobalFree(block), nullptr);
    EXPECT_EQ(GlobalLock(block), nullptr);
    EXPECT_EQ(GlobalSize(block), 0u);
    EXPECT_EQ(GlobalUnlock(block), FALSE);
    // Compared whole: the low byte of this value is 0, so the lock count mask alone would make it
    // look like an unlocked block.
    EXPECT_EQ(GlobalFlags(block), GMEM_INVALID_HANDLE);

    int onTheStack = 0;
    // A non-null address that no allocation returned.
    HGLOBAL foreign = &onTheStack;
    EXPECT_EQ(GlobalLock(foreign), nullptr);
    EXPECT_EQ(GlobalFree(nullptr), nullptr);
    EXPECT_EQ(LocalFree(nullptr), nullptr);
#ifdef VORNFILM_STRICT_HANDLES
    // Test builds stop at a free of a handle not given out, a double free.
    EXPECT_DEATH(GlobalFree(block), "did not give out");
    // Each death check runs in a child process, so the test carries on after it.
    EXPECT_DEATH(GlobalFree(foreign), "did not give out");
    EXPECT_DEATH(LocalFree(foreign), "did not give out");
#else
    EXPECT_EQ(GlobalFree(block), block); // failure hands the handle back
    EXPECT_EQ(GlobalFree(foreign), foreign);
    EXPECT_EQ(LocalFree(foreign), foreign);
#endif
}

TEST(GlobalMemory, AbsurdSizeIsRefused) {
    // The largest SIZE_T: adding even one byte of bookkeeping would wrap it to 0.
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(-1)), nullptr);
}
#endif

TEST(LocalMemory, FixedBlockIsUsableAndFreed) {
    // Used without a lock, as the fixed handle is the address; 12 * 3 gives the 36 bytes filled
    // below.
    auto *block = static_cast<unsigned char *>(LocalAlloc(LMEM_FIXED, 12 * 3));
    ASSERT_NE(block, nullptr);
    std::memset(block, 1, 36);
    EXPECT_EQ(LocalFree(block), nullptr);
}

} // namespace
