// How many processors this process may run on.
#pragma once

namespace vornfilm::cli {

// The processors in the process's affinity mask (sched_getaffinity; on
// Windows GetProcessAffinityMask, the processors of its group), which taskset,
// cgroup cpusets and job objects narrow; every processor when the system
// says nothing; at least 1.
int AllowedProcessors();

} // namespace vornfilm::cli
