// Windows. Until windows exist the layer has no system events to pump and
// no window procedures to call.
#include <chrono>
#include <thread>

#include "win32_internal.h"

void Win32_PumpEvents(DWORD waitMilliseconds) {
    if (waitMilliseconds) std::this_thread::sleep_for(std::chrono::milliseconds(waitMilliseconds));
}

WNDPROC Win32_GetWindowProc(HWND) { return nullptr; }
