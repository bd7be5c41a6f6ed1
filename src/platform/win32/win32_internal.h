// Shared inside the win32 layer only.
#pragma once

#include "windows.h"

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

// Sets the last error from the C library's errno.
void Win32_SetLastErrorFromErrno();

// The message queue, fed by the event translation of the window part.
void Win32_PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Drops the queued messages of a window that is going away.
void Win32_DropMessages(HWND window);

// Provided by the window part: turns waiting system events into queued
// messages (never blocking, or waiting at most the given milliseconds), and
// finds the window procedure of a window.
void Win32_PumpEvents(DWORD waitMilliseconds);
WNDPROC Win32_GetWindowProc(HWND window);

// Focus as the event translation has seen it; null when no window of this
// process has the input focus. Readable on any thread.
HWND Win32_GetFocusWindow();
void Win32_SetFocusWindow(HWND window);
// True for a live window of this layer.
bool Win32_IsWindow(HWND window);

// Called by PLAT_Exit before an exit handler runs: what unwinds from the
// handler is the way out of the process, which the crash bridge lets pass.
void Win32_ExitUnwinding();
