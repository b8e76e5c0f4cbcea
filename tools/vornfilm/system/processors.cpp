/*
 * Counts the processors in this process's affinity mask, with one AllowedProcessors for Windows
 * and one for other systems; both fall back on EveryProcessor when the system gives no usable
 * mask.
 */
#include "system/processors.hpp"

#include <thread>

#if defined(_WIN32)
#include <windows.h>
#else
#include <cerrno>
#include <sched.h>
#endif

namespace vornfilm::cli {
namespace {

int EveryProcessor() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : int(cores);
}

} // namespace

#if defined(_WIN32)

int AllowedProcessors() {
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system) || process == 0)
        return EveryProcessor();
    int count = 0;
    // Each pass clears the lowest set bit, so 0b1011 goes to 0b1010, 0b1000 and 0, which counts 3.
    for (; process != 0; process &= process - 1)
        ++count;
    return count;
}

#else

int AllowedProcessors() {
    // A set as large as the kernel's, which may be larger than cpu_set_t.
    for (int size = 1024; size <= (1 << 20); size *= 2) {
        cpu_set_t *set = CPU_ALLOC(size);
        if (set == nullptr) break;
        const size_t bytes = CPU_ALLOC_SIZE(size);
        CPU_ZERO_S(bytes, set);
        if (sched_getaffinity(0, bytes, set) == 0) {
            const int count = CPU_COUNT_S(bytes, set);
            CPU_FREE(set);
            return count > 0 ? count : EveryProcessor();
        }
        CPU_FREE(set);
        // EINVAL means the set is too small for the kernel's mask; a larger one helps with no
        // other error.
        if (errno != EINVAL) break;
    }
    return EveryProcessor();
}

#endif

} // namespace vornfilm::cli
