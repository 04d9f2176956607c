/*
 * Asks the scheduler for the calling thread's affinity mask first, then the standard library.
 */
#include "base/Processors.h"

#include <algorithm>
#include <thread>

#ifdef __linux__
#include <sched.h>
#endif

namespace brushlight {

unsigned usableProcessors()
{
    unsigned processors = 0;
#ifdef __linux__
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0)
        processors = static_cast<unsigned>(CPU_COUNT(&set));
#endif
    if (processors == 0)
        processors = std::thread::hardware_concurrency();
    // hardware_concurrency returns 0 when the count is unknown.
    return std::max(processors, 1u);
}

} // namespace brushlight
