// What this platform layer offers beyond the interfaces it provides: the
// seams where tests and fuzzers step in, and the crash bridge.
#pragma once

#include <cstdint>

#include "platform/win32/win32_types.h"
#include "platform/win32/win32_user.h"

// Process exit. Every exit of the engine goes through PLAT_Exit, which runs
// the installed handler (if any) and otherwise ends the process with the
// run-time library's normal exit. A handler used by tests and fuzzers must
// not return (it throws or jumps); if it does, the process exits anyway.
typedef void (*PLAT_EXITHANDLER)(int code);
[[noreturn]] void PLAT_Exit(int code);
PLAT_EXITHANDLER PLAT_SetExitHandler(PLAT_EXITHANDLER handler);

// Message-box seam: where a box would wait for a person (shown on the
// display, or asked at the terminal), the installed handler answers it
// instead, after the caption and text went to standard error as always.
// VELVANOR_MESSAGEBOX still answers first. Null restores the person.
typedef int (*PLAT_BOXHANDLER)(const char* text, const char* caption, UINT type);
PLAT_BOXHANDLER PLAT_SetBoxHandler(PLAT_BOXHANDLER handler);

// Clock seam: the source of GetTickCount, timeGetTime and the performance
// counter, as nanoseconds of a monotonic clock. Null restores the real clock.
typedef uint64_t (*PLAT_CLOCK)();
void PLAT_SetClock(PLAT_CLOCK clock);

// The cores this process may run on (its affinity, as taskset sets it), at
// least one; without a way to ask, as many as the machine has.
unsigned PLAT_UsableCores();

// True when an X11 or Wayland display is named.
bool PLAT_HasDisplay();

// Opens the display that windows are shown on: null when it is open,
// otherwise why there is none (no display named, none answering). SDL's
// off-screen drivers do not count, they show nothing, except in off-screen
// mode, where they are the display.
const char* PLAT_OpenDisplay();

// Losing the display (its server went away) ends the program: the handler
// runs at once, on the thread that runs the windows, with the reason, and
// must not return (it reports a fatal error, which ends the process). From
// then on nothing is asked of the display: windows, GL contexts, buffer
// swaps and message boxes on it do nothing. Without a handler the reason
// goes to standard error and the process ends with status 1. Returns the
// previous handler.
typedef void (*PLAT_DISPLAYLOSTPROC)(const char* reason);
PLAT_DISPLAYLOSTPROC PLAT_SetDisplayLostHandler(PLAT_DISPLAYLOSTPROC handler);
// True once the display is lost: the shutdown then leaves GL alone too.
bool PLAT_DisplayLost();

// Off-screen drawing, for recording frames where no screen is: windows draw
// into off-screen buffers (SDL's off-screen video over Mesa's EGL), the
// display has one mode, width x height at 32 bits, no message box is shown
// on a display, and a window asking for the foreground gets the focus,
// so the application becomes active. Set before the first window.
void PLAT_SetOffScreen(int width, int height);
// Called by SwapBuffers before it swaps, with the window's context current
// and the size of its drawing; null removes it.
typedef void (*PLAT_SWAPPROC)(int width, int height);
void PLAT_SetSwapHook(PLAT_SWAPPROC hook);

// The program's icon resources: pictures of width x height pixels, each
// 0xAARRGGBB, top row first. A program links its table in and registers it
// before main; LoadIconA(instance, MAKEINTRESOURCEA(id)) finds it there.
struct PLAT_ICONRESOURCE {
    WORD id;
    int width;
    int height;
    const uint32_t* pixels;
};
void PLAT_AddIconResources(const PLAT_ICONRESOURCE* table, int count);

// Replaces the display's list of modes as EnumDisplaySettingsA reports it,
// for tests of mode tables; null restores the display's own list. Mode
// changes keep to the display's own modes.
struct PLAT_MODE {
    DWORD width;
    DWORD height;
    DWORD bits;
    DWORD frequency;
};
void PLAT_SetModeList(const PLAT_MODE* modes, int count);

// The seams the platform's libraries plug into each other by (DirectInput
// and the capture into the windows), and tests into the message queue.
//
// Queues a message as the event translation does, from any thread; a null
// window posts to no window (it wakes a waiting loop).
void PLAT_PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Posts WM_CLOSE to every window, as the window manager's close button
// does; false when there is no window.
bool PLAT_CloseWindows();
// The window with the input focus as the event translation has seen it;
// null when no window of this process has it. Readable on any thread.
HWND PLAT_GetFocusWindow();
// True for a live window, or a live handle of any kind (not closed).
bool PLAT_IsWindow(HWND window);
bool PLAT_IsHandle(HANDLE handle);
// The input layer above the windows (DirectInput) plugs into the event pump
// here: key transitions by SDL scancode, then motion, buttons (0 to 3: left,
// right, middle, the first extra button) and wheel of the focused window;
// focus changes (foreground devices of other windows are lost); and whether
// the pointer is to be relative (hidden, motion reported without limits).
// Without it the pump keeps input to itself and the pointer stays absolute.
struct PLAT_INPUTSINK {
    void (*key)(int sdlScancode, bool pressed);
    void (*mouseMotion)(int dx, int dy);
    void (*mouseButton)(int button, bool pressed);
    void (*mouseWheel)(int dz);
    void (*focusChanged)(HWND focus);
    bool (*wantsRelativeMouse)();
};
void PLAT_SetInputSink(const PLAT_INPUTSINK* sink);

// The crash bridge: runs body(argument) with signal handlers installed that
// turn a fault on this thread into a Win32 structured-exception code, and a
// C++ exception leaving the body into EXCEPTION_CPLUSPLUS (the code Windows
// raises one under). The filter sees the code: EXCEPTION_EXECUTE_HANDLER
// makes PLAT_TryExcept return it; EXCEPTION_CONTINUE_SEARCH gives the signal
// the system's default handling and lets the exception go on. The unwinding
// of an exit handler (see PLAT_Exit) always goes on. Returns 0 when the body
// returns normally. The previous signal handlers are back in place when
// PLAT_TryExcept returns or unwinds.
#define EXCEPTION_EXECUTE_HANDLER 1
#define EXCEPTION_CONTINUE_SEARCH 0

#define EXCEPTION_DATATYPE_MISALIGNMENT 0x80000002u
#define EXCEPTION_BREAKPOINT 0x80000003u
#define EXCEPTION_SINGLE_STEP 0x80000004u
#define EXCEPTION_ACCESS_VIOLATION 0xC0000005u
#define EXCEPTION_IN_PAGE_ERROR 0xC0000006u
#define EXCEPTION_ILLEGAL_INSTRUCTION 0xC000001Du
#define EXCEPTION_NONCONTINUABLE_EXCEPTION 0xC0000025u
#define EXCEPTION_INVALID_DISPOSITION 0xC0000026u
#define EXCEPTION_ARRAY_BOUNDS_EXCEEDED 0xC000008Cu
#define EXCEPTION_FLT_DENORMAL_OPERAND 0xC000008Du
#define EXCEPTION_FLT_DIVIDE_BY_ZERO 0xC000008Eu
#define EXCEPTION_FLT_INEXACT_RESULT 0xC000008Fu
#define EXCEPTION_FLT_INVALID_OPERATION 0xC0000090u
#define EXCEPTION_FLT_OVERFLOW 0xC0000091u
#define EXCEPTION_FLT_STACK_CHECK 0xC0000092u
#define EXCEPTION_FLT_UNDERFLOW 0xC0000093u
#define EXCEPTION_INT_DIVIDE_BY_ZERO 0xC0000094u
#define EXCEPTION_INT_OVERFLOW 0xC0000095u
#define EXCEPTION_PRIV_INSTRUCTION 0xC0000096u
#define EXCEPTION_STACK_OVERFLOW 0xC00000FDu
#define EXCEPTION_CPLUSPLUS 0xE06D7363u

typedef void (*PLAT_BODY)(void* argument);
typedef int (*PLAT_FILTER)(DWORD code);
DWORD PLAT_TryExcept(PLAT_BODY body, void* argument, PLAT_FILTER filter);
