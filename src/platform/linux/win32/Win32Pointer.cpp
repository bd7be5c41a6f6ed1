// The pointer as the main thread sees it, over the layer's windows and
// beyond them.
#include <SDL.h>
#include <SDL_syswm.h>

#include "platform/linux/win32/win32_window.h"

namespace {

// Buttons in DirectInput's order: left, right, middle, first extra.
const unsigned kSdlMasks[] = {SDL_BUTTON_LMASK, SDL_BUTTON_RMASK, SDL_BUTTON_MMASK, SDL_BUTTON_X1MASK};
const unsigned kX11Masks[] = {Button1Mask, Button3Mask, Button2Mask, 0};

unsigned FromMasks(unsigned held, const unsigned* masks) {
    unsigned buttons = 0;
    for (unsigned i = 0; i < 4; i++)
        if (held & masks[i]) buttons |= 1u << i;
    return buttons;
}

// The X server's own pointer state. SDL's global state is not kept fresh
// while the pointer is away from its windows, so on X11 the server is asked.
bool QueryX11(SDL_Window* any, Win32Pointer* pointer) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!any || !SDL_GetWindowWMInfo(any, &info) || info.subsystem != SDL_SYSWM_X11) return false;
    Display* display = info.info.x11.display;
    Window root, child;
    int rootX, rootY, windowX, windowY;
    unsigned int held;
    if (!XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &windowX, &windowY, &held))
        return false;
    *pointer = Win32Pointer{rootX, rootY, FromMasks(held, kX11Masks)};
    return true;
}

SDL_Window* AnyWindow() {
    SDL_Window* any = nullptr;
    Win32_ForEachWindow([&](Win32Window* window) {
        if (!any) any = window->sdl;
    });
    return any;
}

}  // namespace

// Over a window of this layer SDL knows the pointer from its own events;
// elsewhere only the display tells.
Win32Pointer Win32_ReadPointer() {
    int x = 0, y = 0;
    Win32Pointer pointer;
    SDL_Window* over = SDL_GetMouseFocus();
    Win32Window* window = over ? Win32_FindSdlWindow(SDL_GetWindowID(over)) : nullptr;
    if (window) {
        Uint32 held = SDL_GetMouseState(&x, &y);
        pointer = Win32Pointer{window->clientX.load() + x, window->clientY.load() + y, FromMasks(held, kSdlMasks)};
    } else if (!QueryX11(AnyWindow(), &pointer)) {
        Uint32 held = SDL_GetGlobalMouseState(&x, &y);
        pointer = Win32Pointer{x, y, FromMasks(held, kSdlMasks)};
    }
    Win32_StoreCursor(pointer.x, pointer.y);
    return pointer;
}
