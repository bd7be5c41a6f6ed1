// Display modes: enumeration, changes, the screen metrics and full screen.
// A change is granted for any size the display has, at 16, 24 or 32 bits;
// the depth is reported as asked while rendering stays true-colour.
#include <SDL.h>

#include <vector>

#include "platform/linux/win32/win32_window.h"

namespace {

bool g_hasModeList = false;
std::vector<PLAT_MODE> g_modeList;

bool g_inEffect = false;
PLAT_MODE g_mode = {};

PLAT_MODE FromSdl(const SDL_DisplayMode& mode) {
    return PLAT_MODE{static_cast<DWORD>(mode.w), static_cast<DWORD>(mode.h),
                     static_cast<DWORD>(SDL_BYTESPERPIXEL(mode.format) * 8), static_cast<DWORD>(mode.refresh_rate)};
}

// Off-screen, the display has the one mode of the off-screen size.
bool OffScreenMode(PLAT_MODE* mode) {
    int width, height;
    if (!Win32_OffScreen(&width, &height)) return false;
    *mode = PLAT_MODE{static_cast<DWORD>(width), static_cast<DWORD>(height), 32, 60};
    return true;
}

std::vector<PLAT_MODE> DisplayModes() {
    std::vector<PLAT_MODE> modes;
    PLAT_MODE offScreen;
    if (OffScreenMode(&offScreen)) return {offScreen};
    int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; i++) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(0, i, &mode) == 0) modes.push_back(FromSdl(mode));
    }
    return modes;
}

PLAT_MODE Desktop() {
    PLAT_MODE offScreen;
    if (OffScreenMode(&offScreen)) return offScreen;
    SDL_DisplayMode mode = {};
    SDL_GetDesktopDisplayMode(0, &mode);
    return FromSdl(mode);
}

PLAT_MODE Current() { return g_inEffect ? g_mode : Desktop(); }

void Fill(LPDEVMODEA record, const PLAT_MODE& mode) {
    record->dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
    record->dmBitsPerPel = mode.bits;
    record->dmPelsWidth = mode.width;
    record->dmPelsHeight = mode.height;
    record->dmDisplayFrequency = mode.frequency;
}

bool SameSize(const PLAT_MODE& a, const PLAT_MODE& b) { return a.width == b.width && a.height == b.height; }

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
    if (modeIndex == ENUM_CURRENT_SETTINGS) {
        Fill(mode, Current());
        return TRUE;
    }
    if (modeIndex == ENUM_REGISTRY_SETTINGS) {
        Fill(mode, Desktop());
        return TRUE;
    }
    std::vector<PLAT_MODE> modes = g_hasModeList ? g_modeList : DisplayModes();
    if (modeIndex >= modes.size()) return FALSE;
    Fill(mode, modes[modeIndex]);
    return TRUE;
}

LONG ChangeDisplaySettingsA(LPDEVMODEA mode, DWORD flags) {
    if (!Win32_InitVideo()) return DISP_CHANGE_FAILED;
    if (!mode) {
        g_inEffect = false;
        Win32_ForEachWindow(Win32_UpdateFullScreen);
        return DISP_CHANGE_SUCCESSFUL;
    }
    PLAT_MODE wanted = Current();
    if (mode->dmFields & DM_PELSWIDTH) wanted.width = mode->dmPelsWidth;
    if (mode->dmFields & DM_PELSHEIGHT) wanted.height = mode->dmPelsHeight;
    if (mode->dmFields & DM_BITSPERPEL) wanted.bits = mode->dmBitsPerPel;
    if (wanted.bits != 16 && wanted.bits != 24 && wanted.bits != 32) return DISP_CHANGE_BADMODE;
    bool found = false;
    for (const PLAT_MODE& candidate : DisplayModes()) {
        if (!SameSize(candidate, wanted)) continue;
        found = true;
        wanted.frequency = candidate.frequency;
        break;
    }
    if (!found) return DISP_CHANGE_BADMODE;
    if (flags & CDS_TEST) return DISP_CHANGE_SUCCESSFUL;
    g_inEffect = true;
    g_mode = wanted;
    Win32_ForEachWindow(Win32_UpdateFullScreen);
    return DISP_CHANGE_SUCCESSFUL;
}

bool Win32_ModeInEffect(DEVMODEA* mode) {
    if (g_inEffect && mode) Fill(mode, g_mode);
    return g_inEffect;
}

int Win32_DesktopBits() { return static_cast<int>(Desktop().bits); }

int GetSystemMetrics(int index) {
    if (!Win32_InitVideo()) return 0;
    if (index == SM_CXSCREEN) return static_cast<int>(Current().width);
    if (index == SM_CYSCREEN) return static_cast<int>(Current().height);
    return 0;
}

// A popup window is full screen while a mode is in effect. Where the mode
// is the desktop's size the window already covers the display and SDL is
// left alone (that works with and without a window manager); another size
// needs SDL's full screen, which switches the display's mode.
void Win32_UpdateFullScreen(Win32Window* window) {
    if (!window->sdl) return;
    bool wanted = g_inEffect && (window->style & WS_POPUP) && !SameSize(g_mode, Desktop());
    if (wanted == window->sdlFullScreen) return;
    if (wanted) {
        SDL_DisplayMode target = {};
        target.w = static_cast<int>(g_mode.width);
        target.h = static_cast<int>(g_mode.height);
        SDL_DisplayMode closest;
        if (!SDL_GetClosestDisplayMode(0, &target, &closest)) return;
        SDL_SetWindowDisplayMode(window->sdl, &closest);
        window->sdlFullScreen = SDL_SetWindowFullscreen(window->sdl, SDL_WINDOW_FULLSCREEN) == 0;
        return;
    }
    SDL_SetWindowFullscreen(window->sdl, 0);
    window->sdlFullScreen = false;
    Win32_ApplyGeometry(window);
}
