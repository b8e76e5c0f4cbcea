// How the program asks glibc's malloc to keep memory, where glibc's malloc
// serves it (elsewhere these do nothing).
#pragma once

#include <cstdint>

namespace vornfilm::cli {

// Once, first thing in main. Blocks of a frame's size (decoder tables, rows,
// compressed pictures) come and go for every frame on every thread. Left to
// its moving thresholds, malloc maps and unmaps many of them afresh each
// time, and the page faults cost more than the work at many threads; below
// the threshold set here they are kept and reused. Films' bodies, far
// larger, are mapped and returned whole.
void TuneMalloc();

// Loading a film copies its body into fresh memory, and every page of fresh
// memory costs a fault the first time it is written: for a film of tens of
// megabytes that is most of the time one thread spends loading, while the
// threads of an export wait for it. A HeapPrefault faults that much memory
// in beforehand, spread over several threads, and leaves it free in malloc's
// heap, from which the film loaded while it lives takes its blocks. For
// small films or a single thread it does nothing.
class HeapPrefault {
  public:
    HeapPrefault(uint64_t bytes, int threads);
    ~HeapPrefault();
    HeapPrefault(const HeapPrefault &) = delete;
    HeapPrefault &operator=(const HeapPrefault &) = delete;

  private:
    bool active_ = false;
};

} // namespace vornfilm::cli
