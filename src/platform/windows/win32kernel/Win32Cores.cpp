// The cores this process may run on: its affinity mask.
#include <algorithm>
#include <bitset>
#include <thread>

#include "platform/win32/platform.h"

unsigned PLAT_UsableCores() {
    DWORD_PTR process = 0, system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process)
        return static_cast<unsigned>(std::bitset<sizeof(DWORD_PTR) * 8>(process).count());
    return std::max(1u, std::thread::hardware_concurrency());
}
