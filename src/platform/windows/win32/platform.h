// What the platform layer offers on Windows beyond Win32 itself: the seams
// where tests and fuzzers step in and the crash bridge, with the meanings
// they have on every platform (see the Linux provider's platform.h). The
// exception codes are the system's own (winnt.h).
#pragma once

#include <windows.h>

#include <cstdint>

typedef void (*PLAT_EXITHANDLER)(int code);
[[noreturn]] void PLAT_Exit(int code);
PLAT_EXITHANDLER PLAT_SetExitHandler(PLAT_EXITHANDLER handler);

// The caption and text go to standard error; VELVANOR_MESSAGEBOX (yes or
// no) answers first, then the handler, and only then the real box.
typedef int (*PLAT_BOXHANDLER)(const char* text, const char* caption, UINT type);
PLAT_BOXHANDLER PLAT_SetBoxHandler(PLAT_BOXHANDLER handler);
int PLAT_MessageBoxA(HWND window, const char* text, const char* caption, UINT type);

// The cores this process may run on (its affinity mask), at least one.
unsigned PLAT_UsableCores();

// Windows always has its desktop: no display to open, none to lose.
bool PLAT_HasDisplay();
const char* PLAT_OpenDisplay();
typedef void (*PLAT_DISPLAYLOSTPROC)(const char* reason);
PLAT_DISPLAYLOSTPROC PLAT_SetDisplayLostHandler(PLAT_DISPLAYLOSTPROC handler);
bool PLAT_DisplayLost();

// The crash bridge over a vectored exception handler: a structured
// exception on this thread while body runs, or a C++ exception leaving it
// (EXCEPTION_CPLUSPLUS), is shown to the filter; EXCEPTION_EXECUTE_HANDLER
// makes PLAT_TryExcept return its code, EXCEPTION_CONTINUE_SEARCH lets it
// go on to the system. 0 when the body returns normally.
#define EXCEPTION_CPLUSPLUS 0xE06D7363u
typedef void (*PLAT_BODY)(void* argument);
typedef int (*PLAT_FILTER)(DWORD code);
DWORD PLAT_TryExcept(PLAT_BODY body, void* argument, PLAT_FILTER filter);
