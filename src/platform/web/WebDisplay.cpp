// Display modes in a browser: the page is the display, and its one mode is
// the page's size. Any mode the program asks for (16, 24 or 32 bits, a size
// other than nothing) is granted without touching the page: the window and
// the canvas keep the page's size, and the program's viewport, set to the
// mode's size, is scaled to the canvas (WebGL.cpp). The modes as the
// program sees them are linux/win32's (Win32Modes.cpp).
#include <emscripten/html5.h>

#include <vector>

#include "platform/linux/win32/win32_window.h"

PLAT_MODE Win32_DesktopMode() {
    double width = 0, height = 0;
    emscripten_get_element_css_size("#canvas", &width, &height);
    return PLAT_MODE{static_cast<DWORD>(width > 1 ? width : 1), static_cast<DWORD>(height > 1 ? height : 1), 32, 60};
}

std::vector<PLAT_MODE> Win32_DisplayModes() { return {Win32_DesktopMode()}; }

bool Win32_GrantMode(PLAT_MODE* wanted) { return wanted->width != 0 && wanted->height != 0; }

// The page is never put in the browser's full screen by a mode: a window
// keeps the page's size whatever the mode (the page's "Full screen" button
// asks for the whole screen).
void Win32_UpdateFullScreen(Win32Window*) {}
