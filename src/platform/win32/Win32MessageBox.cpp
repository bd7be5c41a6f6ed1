// Message boxes and process exit: the two seams of this layer. A box is
// shown on the display by the window part, where a program has it.
#include <strings.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/win32/win32_internal.h"

namespace {

std::atomic<PLAT_EXITHANDLER> g_exitHandler{nullptr};

bool IsYesNo(UINT type) { return (type & 0xF) == MB_YESNO; }

int Answer(UINT type, bool yes) {
    if (!IsYesNo(type)) return IDOK;
    return yes ? IDYES : IDNO;
}

// The answer VELVANOR_MESSAGEBOX gives, or 0 when it gives none.
int SettingAnswer(UINT type) {
    const char* setting = getenv("VELVANOR_MESSAGEBOX");
    if (!setting) return 0;
    if (strcasecmp(setting, "yes") == 0) return Answer(type, true);
    if (strcasecmp(setting, "no") == 0) return Answer(type, false);
    return 0;
}

}  // namespace

bool PLAT_HasDisplay() {
    const char* x11 = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

int MessageBoxA(HWND, LPCSTR text, LPCSTR caption, UINT type) {
    fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
    fflush(stderr);
    if (int answer = SettingAnswer(type)) return answer;
    const Win32WindowPart* part = Win32_GetWindowPart();
    if (part && PLAT_HasDisplay())
        if (int answer = part->showMessageBox(text, caption, type)) return answer;
    return Answer(type, true);
}

PLAT_EXITHANDLER PLAT_SetExitHandler(PLAT_EXITHANDLER handler) { return g_exitHandler.exchange(handler); }

void PLAT_Exit(int code) {
    if (PLAT_EXITHANDLER handler = g_exitHandler.load()) {
        Win32_ExitUnwinding();
        handler(code);
    }
    exit(code);
}
