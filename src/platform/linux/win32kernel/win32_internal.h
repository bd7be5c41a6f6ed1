// The kernel part's own, shared with its other half, the window part
// (velvwin32), and with no other library.
#pragma once

#include "platform/win32/windows.h"

// Every handle of this layer points to one of these; CloseHandle deletes it.
struct Win32Handle {
    Win32Handle();
    virtual ~Win32Handle();
    Win32Handle(const Win32Handle&) = delete;
    Win32Handle& operator=(const Win32Handle&) = delete;
};

// The live handle of that address, or null (the address was never a handle
// of this layer or was closed).
Win32Handle* Win32_FindHandle(HANDLE handle);

// Whether the handle is a live thread of this layer (each platform's
// threads say).
bool Win32_IsThread(HANDLE handle);

// Sets the last error from the C library's errno.
void Win32_SetLastErrorFromErrno();

// The message queue is fed by the event translation of the window part
// (PLAT_PostMessage). Drops the queued messages of a window that is going away.
void Win32_DropMessages(HWND window);

// The window part (over SDL) plugs into the kernel part here as soon as a
// program links it, so that programs without windows need no SDL. It turns
// waiting system events into queued messages (never blocking, or waiting at
// most the given milliseconds), finds the window procedure of a window, and
// shows a message box on the display (0 when none could be shown). Without
// it the queue only waits and a box is only written out. After a fault the
// crash bridge caught, it is asked whether the fault came from the display
// going away, which it then reports (and does not return).
struct Win32WindowPart {
    void (*pumpEvents)(DWORD waitMilliseconds);
    WNDPROC (*windowProc)(HWND window);
    int (*showMessageBox)(LPCSTR text, LPCSTR caption, UINT type);
    void (*checkFault)();
};
void Win32_SetWindowPart(const Win32WindowPart* part);
const Win32WindowPart* Win32_GetWindowPart();

// Provided by the window part: sets the focus PLAT_GetFocusWindow reports;
// a change is told to the input sink (PLAT_SetInputSink).
void Win32_SetFocusWindow(HWND window);

// Reports the loss of the display through the handler set with
// PLAT_SetDisplayLostHandler; does not return.
[[noreturn]] void Win32_ReportDisplayLost(const char* reason);
