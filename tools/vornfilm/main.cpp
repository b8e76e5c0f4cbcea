#include "verbs.hpp"

#ifdef __GLIBC__
#include <malloc.h>
#endif

int main(int argc, char **argv) {
#ifdef __GLIBC__
    // Blocks of a frame's size (decoder tables, rows, compressed pictures)
    // come and go for every frame on every thread. Left to its moving
    // thresholds, malloc maps and unmaps many of them afresh each time, and
    // the page faults cost more than the work at many threads; below this
    // they are kept and reused. Films' bodies, far larger, are still mapped
    // and returned whole.
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
    return vornfilm::cli::Run(argc, argv);
}
