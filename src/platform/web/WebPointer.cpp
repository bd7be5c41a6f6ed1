// The pointer in a browser: the page tells it only over the canvas, so
// the position is the last one seen there.
#include <SDL.h>

#include "platform/linux/win32/win32_window.h"

Win32Pointer Win32_ReadPointer() {
    int x = 0, y = 0;
    Uint32 held = SDL_GetMouseState(&x, &y);
    unsigned buttons = 0;
    const Uint32 masks[] = {SDL_BUTTON_LMASK, SDL_BUTTON_RMASK, SDL_BUTTON_MMASK, SDL_BUTTON_X1MASK};
    for (unsigned i = 0; i < 4; i++)
        if (held & masks[i]) buttons |= 1u << i;
    Win32Pointer pointer{x, y, buttons};
    SDL_Window* over = SDL_GetMouseFocus();
    if (Win32Window* window = over ? Win32_FindSdlWindow(SDL_GetWindowID(over)) : nullptr)
        pointer = Win32Pointer{window->clientX.load() + x, window->clientY.load() + y, buttons};
    Win32_StoreCursor(pointer.x, pointer.y);
    return pointer;
}
