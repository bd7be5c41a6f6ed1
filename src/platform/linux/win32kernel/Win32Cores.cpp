// The cores this process may run on. The capture's encoder module, which
// links no library of the engine, builds this file in as well.
#include <sched.h>

#include <algorithm>
#include <thread>

#include "platform/win32/platform.h"

unsigned PLAT_UsableCores() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof(set), &set) == 0) return static_cast<unsigned>(std::max(1, CPU_COUNT(&set)));
    return std::max(1u, std::thread::hardware_concurrency());
}
