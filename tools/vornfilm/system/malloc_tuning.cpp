#include "system/malloc_tuning.hpp"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <system_error>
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
// Eight fault a 36 MB film's memory in about 3.5 ms (one takes 15).
constexpr int kMostPrefaultThreads = 8;
// The trim threshold, as mallopt takes it.
int TrimThresholdFor(size_t bytes) {
    return int(std::min<size_t>(std::numeric_limits<int>::max(), std::max(kTrimThreshold, bytes)));
}

} // namespace

void TuneMalloc() {
    mallopt(M_MMAP_THRESHOLD, kMmapThreshold);
    mallopt(M_TRIM_THRESHOLD, TrimThresholdFor(0));
}

HeapPrefault::HeapPrefault(uint64_t bytes, int threads) {
    threads = std::min(threads, kMostPrefaultThreads);
    if (threads < 2 || bytes < kSmallestPrefault || bytes > (uint64_t(1) << 30) || sizeof(void *) < 8) return;
    const size_t size = size_t(bytes + kPrefaultSlack);
    std::vector<std::thread> workers;
    workers.reserve(size_t(threads)); // before anything here needs undoing
    // Big blocks from the heap while the film loads: a block mapped on its
    // own would be fresh memory again. The block freed below stays at the
    // heap's top, under the trim threshold, for the film's body.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, TrimThresholdFor(size * 2));
    active_ = true;
    auto *block = static_cast<volatile char *>(std::malloc(size));
    if (block == nullptr) {
        // No room in the heap: the film's blocks are better mapped.
        mallopt(M_MMAP_MAX, kDefaultMmapMax);
        mallopt(M_TRIM_THRESHOLD, TrimThresholdFor(0));
        active_ = false;
        return;
    }
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const size_t share = (size / size_t(threads) + page - 1) / page * page;
    auto touch = [block, size, page, share](int part) {
        const size_t from = size_t(part) * share;
        for (size_t at = from; at < std::min(size, from + share); at += page)
            block[at] = 0;
    };
    int part = 1; // this thread's is the first
    try {
        for (; part < threads; ++part)
            workers.emplace_back(touch, part);
    } catch (const std::system_error &) {
        // No more threads: this one does the rest.
    }
    touch(0);
    for (int rest = part; rest < threads; ++rest)
        touch(rest);
    for (std::thread &worker : workers)
        worker.join();
    std::free(const_cast<char *>(block));
}

HeapPrefault::~HeapPrefault() {
    if (!active_) return;
    mallopt(M_MMAP_MAX, kDefaultMmapMax);
    mallopt(M_TRIM_THRESHOLD, TrimThresholdFor(0));
}
#else
void TuneMalloc() {}
HeapPrefault::HeapPrefault(uint64_t, int) {}
HeapPrefault::~HeapPrefault() = default;
#endif

} // namespace vornfilm::cli
