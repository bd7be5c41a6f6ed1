// Message boxes on the display, as SDL message boxes.
#include <SDL.h>

#include "platform/linux/win32/win32_window.h"

namespace {

bool IsYesNo(UINT type) { return (type & 0xF) == MB_YESNO; }

Uint32 BoxFlags(UINT type) {
    if ((type & 0xF0) == MB_ICONERROR) return SDL_MESSAGEBOX_ERROR;
    if ((type & 0xF0) == MB_ICONWARNING) return SDL_MESSAGEBOX_WARNING;
    return SDL_MESSAGEBOX_INFORMATION;
}

}  // namespace

int Win32_ShowMessageBox(LPCSTR text, LPCSTR caption, UINT type) {
    // Off screen, or once the display went away, there is none to show a
    // box on.
    if (Win32_OffScreen(nullptr, nullptr) || Win32_DisplayLost()) return 0;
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
