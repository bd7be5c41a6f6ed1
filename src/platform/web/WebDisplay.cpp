// Display modes in a browser: the page is the display, and its one mode is
// the page's size. Any mode the program asks for (16, 24 or 32 bits) is
// granted without touching the page: the window and the canvas keep the
// page's size, and the program's viewport, set to the mode's size, is
// scaled to the canvas (WebGL.cpp).
#include <emscripten/html5.h>

#include <vector>

#include "platform/linux/win32/win32_window.h"

namespace {

bool g_hasModeList = false;
std::vector<PLAT_MODE> g_modeList;

bool g_inEffect = false;
PLAT_MODE g_mode = {};

PLAT_MODE Page() {
    double width = 0, height = 0;
    emscripten_get_element_css_size("#canvas", &width, &height);
    return PLAT_MODE{static_cast<DWORD>(width > 1 ? width : 1), static_cast<DWORD>(height > 1 ? height : 1), 32, 60};
}

PLAT_MODE Current() { return g_inEffect ? g_mode : Page(); }

void Fill(LPDEVMODEA record, const PLAT_MODE& mode) {
    record->dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
    record->dmBitsPerPel = mode.bits;
    record->dmPelsWidth = mode.width;
    record->dmPelsHeight = mode.height;
    record->dmDisplayFrequency = mode.frequency;
}

}  // namespace

void PLAT_SetModeList(const PLAT_MODE* modes, int count) {
    g_hasModeList = modes != nullptr;
    g_modeList.assign(modes, modes ? modes + count : modes);
}

BOOL EnumDisplaySettingsA(LPCSTR deviceName, DWORD modeIndex, LPDEVMODEA mode) {
    if (deviceName || !mode) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!Win32_InitVideo()) return FALSE;
    if (modeIndex == ENUM_CURRENT_SETTINGS || modeIndex == ENUM_REGISTRY_SETTINGS) {
        Fill(mode, modeIndex == ENUM_CURRENT_SETTINGS ? Current() : Page());
        return TRUE;
    }
    std::vector<PLAT_MODE> modes = g_hasModeList ? g_modeList : std::vector<PLAT_MODE>{Page()};
    if (modeIndex >= modes.size()) return FALSE;
    Fill(mode, modes[modeIndex]);
    return TRUE;
}

LONG ChangeDisplaySettingsA(LPDEVMODEA mode, DWORD flags) {
    if (!Win32_InitVideo()) return DISP_CHANGE_FAILED;
    if (!mode) {
        g_inEffect = false;
        return DISP_CHANGE_SUCCESSFUL;
    }
    PLAT_MODE wanted = Current();
    if (mode->dmFields & DM_PELSWIDTH) wanted.width = mode->dmPelsWidth;
    if (mode->dmFields & DM_PELSHEIGHT) wanted.height = mode->dmPelsHeight;
    if (mode->dmFields & DM_BITSPERPEL) wanted.bits = mode->dmBitsPerPel;
    if (wanted.bits != 16 && wanted.bits != 24 && wanted.bits != 32) return DISP_CHANGE_BADMODE;
    if (wanted.width == 0 || wanted.height == 0) return DISP_CHANGE_BADMODE;
    if (flags & CDS_TEST) return DISP_CHANGE_SUCCESSFUL;
    g_inEffect = true;
    g_mode = wanted;
    return DISP_CHANGE_SUCCESSFUL;
}

bool Win32_ModeInEffect(DEVMODEA* mode) {
    if (g_inEffect && mode) Fill(mode, g_mode);
    return g_inEffect;
}

int Win32_DesktopBits() { return 32; }

int GetSystemMetrics(int index) {
    if (!Win32_InitVideo()) return 0;
    if (index == SM_CXSCREEN) return static_cast<int>(Current().width);
    if (index == SM_CYSCREEN) return static_cast<int>(Current().height);
    return 0;
}

// The page is never put in the browser's full screen by a mode: a window
// keeps the page's size whatever the mode (the page's "Full screen" button
// asks for the whole screen).
void Win32_UpdateFullScreen(Win32Window*) {}
