/*
 * Drives windows from both ends: inside the process it creates them and runs their message loop,
 * and outside it finds, measures, focuses and closes them through xdotool and Xlib. XWindowOf
 * gives the X window number that the outside helpers take. A window's procedure gets its queued
 * messages only while PumpUntil or PumpFor runs.
 */
#include "WindowTest.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {

void DispatchWaiting() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

}  // namespace

HWND CreateClassWindow(const char* name, WNDPROC procedure, DWORD style, int x, int y, int width, int height) {
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = name;
    if (!RegisterClassExA(&windowClass)) return nullptr;
    return CreateWindowExA(0, name, name, style, x, y, width, height, nullptr, nullptr, GetModuleHandleA(nullptr),
                           nullptr);
}

bool PumpUntil(const std::function<bool()>& done, int milliseconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (!done()) {
        // Tested after done(), so even 0 ms checks the condition once, and one met during the last
        // sleep still counts.
        if (std::chrono::steady_clock::now() > end) return false;
        DispatchWaiting();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

void PumpFor(int milliseconds) {
    PumpUntil([] { return false; }, milliseconds);
}

unsigned long XWindowOf(const std::string& title) {
    // The title lands in a quoted regular expression, so it must hold no single quote or special
    // characters. Empty output parses as 0.
    return strtoul(Shell("xdotool search --name '^" + title + "$' 2>/dev/null | head -1").c_str(), nullptr, 10);
}

ScreenBox GeometryOf(unsigned long window) {
    ScreenBox geometry;
    std::string text = Shell("xdotool getwindowgeometry " + std::to_string(window));
    // sscanf stops at the first mismatch, leaving the remaining fields 0.
    sscanf(text.c_str(), "Window %*u\n  Position: %d,%d (screen: %*d)\n  Geometry: %dx%d", &geometry.x, &geometry.y,
           &geometry.width, &geometry.height);
    return geometry;
}

// In "xwininfo: Window id: 0x..." the fourth word is the number.
void FocusRoot() { Shell("xdotool windowfocus $(xwininfo -root | awk '/Window id/{print $4}')"); }

void FocusWindow(unsigned long window) { Shell("xdotool windowfocus " + std::to_string(window)); }

void SendCloseRequest(unsigned long window) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return;
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    // Closing also flushes the queued event to the server.
    XCloseDisplay(display);
}
