// SDL's video in a browser: the page's canvas, there from the start and
// never lost; the pointer may be looked at once the video runs.
#include <SDL.h>

#include <string>

#include "platform/linux/win32/win32_window.h"

namespace {

bool g_videoStarted = false;
std::string g_videoProblem;

}  // namespace

void Win32_CheckFault() {}

bool Win32_DisplayLost() { return false; }

bool PLAT_DisplayLost() { return false; }

void Win32_CheckDisplay() {}

bool Win32_InitVideo() {
    if (!g_videoStarted) {
        SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
            g_videoProblem = SDL_GetError();
        else
            g_videoStarted = true;
    }
    if (!g_videoStarted) SetLastError(ERROR_NOT_READY);
    return g_videoStarted;
}

const char* PLAT_OpenDisplay() { return Win32_InitVideo() ? nullptr : g_videoProblem.c_str(); }

bool Win32_VideoStarted() { return g_videoStarted; }

bool Win32_CanReadPointer() { return g_videoStarted; }
