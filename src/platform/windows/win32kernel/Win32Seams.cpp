// The seams of the layer on Windows: process exit, message boxes and the
// display, which Windows always has.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/windows/win32kernel/win32_internal.h"

namespace {

std::atomic<PLAT_EXITHANDLER> g_exitHandler{nullptr};
std::atomic<PLAT_BOXHANDLER> g_boxHandler{nullptr};
std::atomic<PLAT_DISPLAYLOSTPROC> g_displayLost{nullptr};

bool IsYesNo(UINT type) { return (type & 0xF) == MB_YESNO; }

// The answer VELVANOR_MESSAGEBOX gives, or 0 when it gives none.
int SettingAnswer(UINT type) {
    const char* setting = getenv("VELVANOR_MESSAGEBOX");
    if (!setting) return 0;
    const bool yes = _stricmp(setting, "yes") == 0;
    if (!yes && _stricmp(setting, "no") != 0) return 0;
    if (!IsYesNo(type)) return IDOK;
    return yes ? IDYES : IDNO;
}

}  // namespace

int PLAT_MessageBoxA(HWND window, const char* text, const char* caption, UINT type) {
    if (!text) text = "";
    if (!caption) caption = "";
    fprintf(stderr, "%s: %s\n", caption, text);
    fflush(stderr);
    if (int answer = SettingAnswer(type)) return answer;
    if (PLAT_BOXHANDLER handler = g_boxHandler.load()) return handler(text, caption, type);
    return ::MessageBoxA(window, text, caption, type);
}

PLAT_BOXHANDLER PLAT_SetBoxHandler(PLAT_BOXHANDLER handler) { return g_boxHandler.exchange(handler); }

PLAT_EXITHANDLER PLAT_SetExitHandler(PLAT_EXITHANDLER handler) { return g_exitHandler.exchange(handler); }

void PLAT_Exit(int code) {
    if (PLAT_EXITHANDLER handler = g_exitHandler.load()) {
        Win32_ExitUnwinding();
        handler(code);
    }
    exit(code);
}

bool PLAT_HasDisplay() { return true; }

const char* PLAT_OpenDisplay() { return nullptr; }

PLAT_DISPLAYLOSTPROC PLAT_SetDisplayLostHandler(PLAT_DISPLAYLOSTPROC handler) {
    return g_displayLost.exchange(handler);
}

bool PLAT_DisplayLost() { return false; }
