// The seams of the layer on Windows: message boxes and the display, which
// Windows always has (the handlers and VELVANOR_MESSAGEBOX are
// portable/win32kernel's).
#include <atomic>

// Not the interface's windows.h, whose MessageBoxA is PLAT_MessageBoxA
// itself: the box below is the system's (through platform.h's windows.h).
#include "platform/portable/win32kernel/win32_handlers.h"

namespace {

std::atomic<PLAT_DISPLAYLOSTPROC> g_displayLost{nullptr};

}  // namespace

int PLAT_MessageBoxA(HWND window, const char* text, const char* caption, UINT type) {
    if (!text) text = "";
    if (!caption) caption = "";
    if (int answer = Win32_AnnounceBox(text, caption, type)) return answer;
    if (PLAT_BOXHANDLER handler = Win32_GetBoxHandler()) return handler(text, caption, type);
    return ::MessageBoxA(window, text, caption, type);
}

bool PLAT_HasDisplay() { return true; }

const char* PLAT_OpenDisplay() { return nullptr; }

PLAT_DISPLAYLOSTPROC PLAT_SetDisplayLostHandler(PLAT_DISPLAYLOSTPROC handler) {
    return g_displayLost.exchange(handler);
}

bool PLAT_DisplayLost() { return false; }
