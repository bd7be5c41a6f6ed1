// Helpers for tests with real windows under Xvfb: pumping the message
// queue, and looking at or acting on windows from outside as a user or a
// window manager would (xdotool, xprop, Xlib).
#pragma once

#include <functional>
#include <string>

#include "Commands.h"
#include "platform/win32/windows.h"

// Registers a window class of that name with the procedure and creates a
// window of it, titled with the name; null when either fails.
HWND CreateClassWindow(const char* name, WNDPROC procedure, DWORD style, int x, int y, int width, int height);

// Dispatches queued messages until done() holds or the time runs out;
// returns done().
bool PumpUntil(const std::function<bool()>& done, int milliseconds = 3000);
// Dispatches what arrives during that time.
void PumpFor(int milliseconds);

// The X window of a title (exact match), 0 when there is none.
unsigned long XWindowOf(const std::string& title);

// The X window's geometry as the X server has it.
struct ScreenBox {
    int x = 0, y = 0, width = 0, height = 0;
};
ScreenBox GeometryOf(unsigned long window);

// Gives the input focus to the root window (this process loses it), or to
// the window of a title.
void FocusRoot();
void FocusWindow(unsigned long window);

// What a window manager sends for the close box.
void SendCloseRequest(unsigned long window);
