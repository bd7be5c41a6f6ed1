// Clocks and sleeping: GetTickCount, timeGetTime, the performance counter.
#include <atomic>
#include <chrono>
#include <thread>

#include "platform/win32/windows.h"

namespace {

// Time comes from one nanosecond source, a clock set by PLAT_SetClock or else the steady clock, so
// the tick count and the performance counter move together. Sleep does not consult it and waits in
// real time.
std::atomic<PLAT_CLOCK> g_clock{nullptr};

uint64_t NowNanoseconds() {
    if (PLAT_CLOCK clock = g_clock.load()) return clock();
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct ModuleTag {};
ModuleTag g_module;

}  // namespace

void PLAT_SetClock(PLAT_CLOCK clock) { g_clock.store(clock); }

// The count is cut to 32 bits and wraps to 0 after 4294967296 ms, about 49.7 days; compare ticks
// by unsigned difference.
DWORD GetTickCount() { return static_cast<DWORD>(NowNanoseconds() / 1000000u); }

DWORD timeGetTime() { return GetTickCount(); }

BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
    count->QuadPart = static_cast<int64_t>(NowNanoseconds());
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
    // Must match the counter's unit, nanoseconds.
    frequency->QuadPart = 1000000000;
    return TRUE;
}

void Sleep(DWORD milliseconds) {
    if (milliseconds == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

HMODULE GetModuleHandleA(LPCSTR moduleName) {
    if (moduleName) return nullptr;
    return reinterpret_cast<HMODULE>(&g_module);
}
