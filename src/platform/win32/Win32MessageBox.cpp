// Message boxes and process exit: the two seams of this layer.
#include <SDL.h>
#include <strings.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "win32_internal.h"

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

Uint32 BoxFlags(UINT type) {
    if ((type & 0xF0) == MB_ICONERROR) return SDL_MESSAGEBOX_ERROR;
    if ((type & 0xF0) == MB_ICONWARNING) return SDL_MESSAGEBOX_WARNING;
    return SDL_MESSAGEBOX_INFORMATION;
}

// Shows the box and waits; 0 when no box could be shown.
int ShowBox(LPCSTR text, LPCSTR caption, UINT type) {
    const SDL_MessageBoxButtonData yesNo[] = {
        {SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDNO, "No"},
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT, IDYES, "Yes"},
    };
    const SDL_MessageBoxButtonData ok[] = {
        {SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, IDOK, "OK"},
    };
    SDL_MessageBoxData box = {};
    box.flags = BoxFlags(type);
    box.title = caption ? caption : "";
    box.message = text ? text : "";
    box.buttons = IsYesNo(type) ? yesNo : ok;
    box.numbuttons = IsYesNo(type) ? 2 : 1;
    int pressed = 0;
    if (SDL_ShowMessageBox(&box, &pressed) != 0 || pressed < 0) return 0;
    return pressed;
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
    if (PLAT_HasDisplay())
        if (int answer = ShowBox(text, caption, type)) return answer;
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
