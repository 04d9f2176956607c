#pragma once
// Processors: how many processors this process may run on.

namespace brushlight {

// The processors of the process's affinity (taskset, a container's share),
// else the machine's; at least 1.
unsigned usableProcessors();

} // namespace brushlight
