/*
 * Hands every caller the same mutex, created on first call.
 */
#include "playback_lock.hpp"

namespace vornfilm::python {

std::mutex &PlaybackLock() {
    static std::mutex lock;
    return lock;
}

} // namespace vornfilm::python
