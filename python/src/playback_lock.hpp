// The library has one playback channel for the whole process; every call
// that can start, stop or release a sound holds this lock.
#pragma once

#include <mutex>

namespace vornfilm::python {

std::mutex &PlaybackLock();

} // namespace vornfilm::python
