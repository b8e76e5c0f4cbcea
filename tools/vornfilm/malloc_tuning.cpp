#include "malloc_tuning.hpp"

#include <algorithm>
#include <cstdlib>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#include <unistd.h>
#endif

namespace vornfilm::cli {

#if defined(__GLIBC__)
namespace {

constexpr int kMmapThreshold = 4 << 20;
constexpr size_t kTrimThreshold = size_t(64) << 20;
constexpr int kDefaultMmapMax = 65536; // glibc's own
// Below this, faulting in on one thread costs no more than starting others.
constexpr uint64_t kSmallestPrefault = 8u << 20;
// Room for the film's other blocks: frame table, palette, sound headers.
constexpr uint64_t kPrefaultSlack = 1u << 20;
// Page faults in one process stop scaling well beyond a few threads.
constexpr int kMostPrefaultThreads = 8;

} // namespace

void TuneMalloc() {
    mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
    mallopt(M_TRIM_THRESHOLD, int(kTrimThreshold));
}

HeapPrefault::HeapPrefault(uint64_t bytes, int threads) {
    threads = std::min(threads, kMostPrefaultThreads);
    if (threads < 2 || bytes < kSmallestPrefault || bytes > (uint64_t(1) << 30) || sizeof(void *) < 8) return;
    const size_t size = size_t(bytes + kPrefaultSlack);
    // Big blocks from the heap while the film loads: a block mapped on its
    // own would be fresh memory again. The block freed below stays at the
    // heap's top, under the trim threshold, for the film's body.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, int(std::max(kTrimThreshold, size * 2)));
    active_ = true;
    auto *block = static_cast<volatile char *>(std::malloc(size));
    if (block == nullptr) {
        // No room in the heap: the film's blocks are better mapped.
        mallopt(M_MMAP_MAX, kDefaultMmapMax);
        mallopt(M_TRIM_THRESHOLD, int(kTrimThreshold));
        active_ = false;
        return;
    }
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const size_t share = (size / size_t(threads) + page - 1) / page * page;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back([block, size, page, from = size_t(t) * share, share] {
            for (size_t at = from; at < std::min(size, from + share); at += page)
                block[at] = 0;
        });
    for (std::thread &worker : workers)
        worker.join();
    std::free(const_cast<char *>(block));
}

HeapPrefault::~HeapPrefault() {
    if (!active_) return;
    mallopt(M_MMAP_MAX, kDefaultMmapMax);
    mallopt(M_TRIM_THRESHOLD, int(kTrimThreshold));
}
#else
void TuneMalloc() {}
HeapPrefault::HeapPrefault(uint64_t, int) {}
HeapPrefault::~HeapPrefault() = default;
#endif

} // namespace vornfilm::cli
