// What the window part keeps beside the video, the same on every display:
// its plug into the kernel part, the focus window, the input sink, the
// last pointer position seen and GetCursorPos.
#include <atomic>

#include "platform/linux/win32/win32_window.h"

namespace {

std::atomic<HWND> g_focusWindow{nullptr};
const PLAT_INPUTSINK* g_inputSink = nullptr;
std::atomic<bool> g_cursorKnown{false};
std::atomic<int> g_cursorX{0};
std::atomic<int> g_cursorY{0};

// Plugged before main: a program that links the window part has it from its
// start, its first message box included.
const Win32WindowPart kWindowPart = {Win32_PumpEvents, Win32_GetWindowProc, Win32_ShowMessageBox, Win32_CheckFault};
struct WindowPartPlug {
    WindowPartPlug() { Win32_SetWindowPart(&kWindowPart); }
} g_windowPartPlug;

}  // namespace

HWND PLAT_GetFocusWindow() { return g_focusWindow.load(); }

void Win32_SetFocusWindow(HWND window) {
    g_focusWindow.store(window);
    if (g_inputSink) g_inputSink->focusChanged(window);
}

void PLAT_SetInputSink(const PLAT_INPUTSINK* sink) { g_inputSink = sink; }

const PLAT_INPUTSINK* Win32_GetInputSink() { return g_inputSink; }

void Win32_StoreCursor(int x, int y) {
    g_cursorX.store(x);
    g_cursorY.store(y);
    g_cursorKnown.store(true);
}

bool Win32_LoadCursor(int* x, int* y) {
    *x = g_cursorX.load();
    *y = g_cursorY.load();
    return g_cursorKnown.load();
}

// Where the pointer may be looked at it is read; elsewhere the position the
// last look found is reported.
BOOL GetCursorPos(LPPOINT point) {
    if (!point) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (Win32_CanReadPointer()) Win32_ReadPointer();
    int x = 0, y = 0;
    if (!Win32_LoadCursor(&x, &y)) {
        SetLastError(ERROR_NOT_READY);
        return FALSE;
    }
    point->x = x;
    point->y = y;
    return TRUE;
}
