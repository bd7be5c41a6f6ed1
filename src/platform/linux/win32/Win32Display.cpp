// The display's modes over SDL, and full screen. A change is granted for
// any size the display has, taking its frequency.
#include <SDL.h>

#include <vector>

#include "platform/linux/win32/win32_window.h"

namespace {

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

bool SameSize(const PLAT_MODE& a, const PLAT_MODE& b) { return a.width == b.width && a.height == b.height; }

}  // namespace

std::vector<PLAT_MODE> Win32_DisplayModes() {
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

PLAT_MODE Win32_DesktopMode() {
    PLAT_MODE offScreen;
    if (OffScreenMode(&offScreen)) return offScreen;
    SDL_DisplayMode mode = {};
    SDL_GetDesktopDisplayMode(0, &mode);
    return FromSdl(mode);
}

bool Win32_GrantMode(PLAT_MODE* wanted) {
    for (const PLAT_MODE& candidate : Win32_DisplayModes()) {
        if (!SameSize(candidate, *wanted)) continue;
        wanted->frequency = candidate.frequency;
        return true;
    }
    return false;
}

// A popup window is full screen while a mode is in effect. Where the mode
// is the desktop's size the window already covers the display and SDL is
// left alone (that works with and without a window manager); another size
// needs SDL's full screen, which switches the display's mode.
void Win32_UpdateFullScreen(Win32Window* window) {
    if (!window->sdl) return;
    DEVMODEA mode = {};
    const bool inEffect = Win32_ModeInEffect(&mode);
    const PLAT_MODE size{mode.dmPelsWidth, mode.dmPelsHeight, 0, 0};
    bool wanted = inEffect && (window->style & WS_POPUP) && !SameSize(size, Win32_DesktopMode());
    if (wanted == window->sdlFullScreen) return;
    if (wanted) {
        SDL_DisplayMode target = {};
        target.w = static_cast<int>(size.width);
        target.h = static_cast<int>(size.height);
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
