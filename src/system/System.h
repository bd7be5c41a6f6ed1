// The engine's core runtime: log and error reporting, checked memory,
// events, responders, timers and the main loop, start-up and shutdown.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win32/win32_types.h"

#define SDK_VERSION "SDK_VERSION v0.01"

#define SYS_PRINTF(f, a) __attribute__((format(printf, f, a)))

// ---------------------------------------------------------------------------
// Log and error reporting

#define SYS_TEXT_SIZE 512

void SYS_CreateLog(const char* name);
void SYS_Log(const char* format, ...) SYS_PRINTF(1, 2);
void SYS_CloseLog();

[[noreturn]] void SYS_Error(const char* format, ...) SYS_PRINTF(1, 2);
void SYS_ErrorPrompt(const char* format, ...) SYS_PRINTF(1, 2);
[[noreturn]] void SYS_ErrorLast(const char* format, ...) SYS_PRINTF(1, 2);
void SYS_Assert(int condition, const char* file, int line);

// Work done for the main thread on another thread. While the work runs,
// the log lines it writes are kept (SYS_KEPTLINES) instead of written, and
// an error it meets (SYS_Error, SYS_ErrorPrompt, a failed assertion) ends
// it at once instead of being reported: 0 then, 1 when the work ran to its
// end. The main thread writes the kept lines where they belong and does
// failed work again itself, where the error takes its usual course; what
// the failed work had allocated is lost.
struct SYS_KEPTLINES {
    char* pszLines;  // the lines' texts, each ending in a null byte (plain heap)
    uint32_t nLength;
    uint32_t nCapacity;
};
int SYS_RunDeferred(void (*work)(void* data), void* data, SYS_KEPTLINES* kept);
// Appends the kept lines to the log, stamped as they are written; both
// empty the kept lines.
void SYS_WriteKeptLines(SYS_KEPTLINES* kept);
void SYS_FreeKeptLines(SYS_KEPTLINES* kept);

void SYS_OpenConsole();
void SYS_CloseConsole();
void SYS_DebugPrint(const char* format, ...) SYS_PRINTF(1, 2);

// Formats into the shared text buffer; valid until the next SYS_Log,
// SYS_ErrorLast or SYS_Format.
char* SYS_Format(const char* format, ...) SYS_PRINTF(1, 2);
// Plain-heap copy (release with free); null or empty input gives null.
char* SYS_StrDup(const char* text);

#define SYS_ASSERT(condition) SYS_Assert((condition) ? 1 : 0, __FILE__, __LINE__)
// The same with a site text and line of the caller's choosing: the fixed
// sites the engine's messages name ("src\\Sys_FileDisk", 126), or the file
// and line an allocating caller passed on.
#define SYS_ASSERT_AT(condition, site, line) SYS_Assert((condition) ? 1 : 0, (site), (line))

// ---------------------------------------------------------------------------
// Checked memory

#define SYS_MEM_ALLOCATED 0x2B3D1234u
#define SYS_MEM_RELEASED 0xD4C2EDCBu

void* SYS_SafeMalloc(uint32_t size, const char* file, int line);
// The same for a block laid out wider than the data its log line has always
// named (a rescaled picture's 3-byte pixels held in 4 bytes each): size
// bytes, of which the log and the out-of-memory prompt name loggedSize.
void* SYS_SafeMallocAs(uint32_t size, uint32_t loggedSize, const char* file, int line);
// pointerVariable is the address of the caller's pointer, which becomes null.
void SYS_SafeFree(void* pointerVariable, const char* file, int line);

#define SYS_SAFEMALLOC(size) SYS_SafeMalloc((size), __FILE__, __LINE__)
#define SYS_SAFEFREE(pointer) SYS_SafeFree(&(pointer), __FILE__, __LINE__)

// ---------------------------------------------------------------------------
// Events, responders, timers and the main loop

enum {
    SYS_EV_KEYDOWN = 0,
    SYS_EV_KEYUP = 1,
    SYS_EV_MOUSEMOVE = 2,
    SYS_EV_BUTTON0DOWN = 3,
    SYS_EV_BUTTON0UP = 4,
    SYS_EV_BUTTON1DOWN = 5,
    SYS_EV_BUTTON1UP = 6,
    SYS_EV_DISPLAYMODE = 9,
    SYS_EV_ACTIVATE = 12,
    SYS_EV_SHUTDOWN = 13,
    SYS_EV_RUN = 14,
    SYS_EV_WINMESSAGE = 15,
};

#define SYS_EVENT_CODES 16
#define SYS_MAX_TIMERS 20
#define SYS_MAX_RESPONDERS 20
#define SYS_MAX_NESTING 24

typedef void (*SYS_TIMERPROC)(uint32_t count);
typedef void (*SYS_RESPONDERPROC)(void* data);

struct SYS_TIMER {
    SYS_TIMERPROC pfnCallback;
    uint32_t dwDue;
    uint32_t dwInterval;
};

struct SYS_RESPONDER {
    SYS_RESPONDERPROC pfnCallback;
    uint32_t dwCode;
    uint32_t dwPriority;
    uint32_t dwStamp;
};

void SYS_AddTimer(SYS_TIMERPROC callback, uint32_t rate);
void SYS_RemoveTimer(SYS_TIMERPROC callback);
void SYS_AddResponder(SYS_RESPONDERPROC callback, uint32_t code, uint32_t priority);
void SYS_RemoveResponder(SYS_RESPONDERPROC callback);
int SYS_IsResponder(SYS_RESPONDERPROC callback);
void SYS_SendEvent(uint32_t code, void* data);
void SYS_SetActive(int state);
// The activation state: 1 while the application is active.
int SYS_IsActive();
[[noreturn]] void SYS_Run();

// ---------------------------------------------------------------------------
// Start-up, shutdown and the crash handler

// The application's instance, stored at program entry.
extern HINSTANCE g_hInstance;

void SYS_Init(const char* logName, bool console);
bool SYS_DetectMMX();
[[noreturn]] void SYS_Quit();
void SYS_Shutdown();
// The shutdown step of the file layer, which lies above this one: SYS_Shutdown
// calls it after closing the debug console and before closing the log (the
// file layer closes its pack list there). Null removes it.
typedef void (*SYS_SHUTDOWNPROC)();
void SYS_SetShutdownStep(SYS_SHUTDOWNPROC step);
[[noreturn]] void SYS_ReportException(DWORD code);
