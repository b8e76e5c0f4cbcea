// Memory taken while a HeapPrefault lives is already faulted in, which is
// what spares a film's loading its page faults.
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include "system/malloc_tuning.hpp"

#if defined(__SANITIZE_ADDRESS__)
#define VORNFILM_OWN_MALLOC 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORNFILM_OWN_MALLOC 1
#endif
#endif

namespace vornfilm::test {
namespace {

long MinorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// Page faults while every page of `block` is written once.
[[maybe_unused]] long FaultsWriting(char *block, size_t bytes) {
    const long before = MinorFaults();
    std::memset(block, 1, bytes);
    return MinorFaults() - before;
}

TEST(HeapPrefaultTest, BlocksTakenWhileItLivesAreFaultedIn) {
#if !defined(__GLIBC__) || defined(VORNFILM_OWN_MALLOC)
    GTEST_SKIP() << "only glibc's own malloc keeps the memory";
#else
    constexpr size_t kBytes = size_t(40) << 20;
    constexpr long kPages = long(kBytes >> 12);
    // Without it, a block this big is fresh memory: a fault a page or so.
    char *fresh = static_cast<char *>(std::malloc(kBytes));
    ASSERT_NE(fresh, nullptr);
    EXPECT_GT(FaultsWriting(fresh, kBytes), kPages / 4);
    std::free(fresh);

    // A single thread, or a small film, is left as it is (and this comes
    // first, as what a prefault leaves in the heap is there to be reused).
    {
        const cli::HeapPrefault single(kBytes, 1);
        const cli::HeapPrefault small(1 << 20, 8);
        fresh = static_cast<char *>(std::malloc(kBytes));
    }
    ASSERT_NE(fresh, nullptr);
    EXPECT_GT(FaultsWriting(fresh, kBytes), kPages / 4);
    std::free(fresh);

    char *block = nullptr;
    {
        const cli::HeapPrefault prefault(kBytes, 4);
        block = static_cast<char *>(std::malloc(kBytes));
    }
    ASSERT_NE(block, nullptr);
    EXPECT_LT(FaultsWriting(block, kBytes), kPages / 50);
    std::free(block);
#endif
}

} // namespace
} // namespace vornfilm::test
