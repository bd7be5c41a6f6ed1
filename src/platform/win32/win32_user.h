// Win32 user services: the message queue, window procedures and message boxes.
#pragma once

#include "win32_types.h"

typedef struct HWND__* HWND;

typedef LRESULT (*WNDPROC)(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

typedef struct tagPOINT {
    LONG x;
    LONG y;
} POINT, *LPPOINT;

typedef struct tagMSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
} MSG, *LPMSG;

// Messages.
#define WM_NULL 0x0000
#define WM_QUIT 0x0012

// PeekMessageA removal flags.
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001

BOOL PeekMessageA(LPMSG message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlag);
BOOL TranslateMessage(const MSG* message);
LRESULT DispatchMessageA(const MSG* message);
// Sleeps until a message is waiting in the queue.
BOOL WaitMessage();

// Message boxes: the caption and text always go to standard error. With a
// display the box is shown and waits for the user; the setting
// VELVANOR_MESSAGEBOX=yes|no answers every box at once; without a display
// the answer is yes (OK for a box without a choice).
#define MB_OK 0x00000000u
#define MB_YESNO 0x00000004u
#define MB_ICONERROR 0x00000010u
#define MB_ICONWARNING 0x00000030u
#define MB_SYSTEMMODAL 0x00001000u

#define IDOK 1
#define IDYES 6
#define IDNO 7

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);
