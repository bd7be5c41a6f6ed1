// Program entry, start-up, shutdown and the crash report.
#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

#include <cstdlib>
#include <ctime>

#include "platform/hermes/Hermes.h"
#include "platform/win32/windows.h"
#include "system/SystemInternal.h"

HINSTANCE g_hInstance = nullptr;

namespace {

const char kCrashNotice[] =
    "\nThis program has hit a critical error.  Please notify the author with the above information.";

bool g_bMMX = false;
bool g_bFatal = false;
bool g_bQuitting = false;
SYS_SHUTDOWNPROC g_pfnShutdownStep = nullptr;
// Set from the end of the shutdown event to the end of the shutdown.
bool g_bShutdownSteps = false;

struct ExceptionFormat {
    DWORD code;
    const char* format;
};

const ExceptionFormat kExceptionFormats[] = {
    {EXCEPTION_DATATYPE_MISALIGNMENT, "Fatal Exception: Datatype Misalignment\n%s\n"},
    {EXCEPTION_BREAKPOINT, "Fatal Exception: Breakpoint\n%s\n"},
    {EXCEPTION_SINGLE_STEP, "Fatal Exception: Single-step\n%s\n"},
    {EXCEPTION_ACCESS_VIOLATION, "Fatal Exception: Access Violation\n%s\n"},
    {EXCEPTION_IN_PAGE_ERROR, "Fatal Exception: In-page Error\n%s\n"},
    {EXCEPTION_ILLEGAL_INSTRUCTION, "Fatal Exception: Illegal Instruction\n%s\n"},
    {EXCEPTION_NONCONTINUABLE_EXCEPTION, "Fatal Exception: Noncontinuable Exception\n%s\n"},
    {EXCEPTION_INVALID_DISPOSITION, "Fatal Exception: Invalid Disposition\n%s\n"},
    {EXCEPTION_ARRAY_BOUNDS_EXCEEDED, "Fatal Exception: Array Bounds Exceeded\n%s\n"},
    {EXCEPTION_FLT_DENORMAL_OPERAND, "Fatal Exception: Float Denormal Operand\n%s\n"},
    {EXCEPTION_FLT_DIVIDE_BY_ZERO, "Fatal Exception: Float Divide By Zero\n%s\n"},
    {EXCEPTION_FLT_INEXACT_RESULT, "Fatal Exception: Float Inexact Result\n%s\n"},
    {EXCEPTION_FLT_INVALID_OPERATION, "Fatal Exception: Float Invalid Operation\n%s\n"},
    {EXCEPTION_FLT_OVERFLOW, "Fatal Exception: Float Overflow\n%s\n"},
    {EXCEPTION_FLT_STACK_CHECK, "Fatal Exception: Float Stack Check\n%s\n"},
    {EXCEPTION_FLT_UNDERFLOW, "Fatal Exception: Float Underflow\n%s\n"},
    {EXCEPTION_INT_DIVIDE_BY_ZERO, "Fatal Exception: Integer Divide By Zero\n%s\n"},
    {EXCEPTION_INT_OVERFLOW, "Fatal Exception: Integer Overflow\n%s\n"},
    {EXCEPTION_PRIV_INSTRUCTION, "Fatal Exception: Private Instruction\n%s\n"},
    {EXCEPTION_STACK_OVERFLOW, "Fatal Exception: Stack Overflow\n%s\n"},
};

// The program entry: the run-time library calls main (the program flow)
// with the parsed arguments right after this.
__attribute__((constructor)) void SYS_ProgramEntry() {
    g_hInstance = GetModuleHandleA(nullptr);
    SYS_EmptyResponders();
}

// Without its display the program cannot go on: a fatal error, whose
// shutdown asks nothing more of the display.
void OnDisplayLost(const char* reason) { SYS_Error("Lost the display: %s", reason); }

// Clears the quit state first: the exit seam may unwind instead of ending
// the process, and a later quit starts afresh.
[[noreturn]] void EndProcess(int code) {
    g_bQuitting = false;
    g_bFatal = false;
    g_bShutdownSteps = false;
    PLAT_Exit(code);
}

}  // namespace

void SYS_MarkFatal() { g_bFatal = true; }

void SYS_Init(const char* logName, bool console) {
    srand(static_cast<unsigned>(time(nullptr) % 60));
    SYS_CreateLog(logName);
    PLAT_SetDisplayLostHandler(OnDisplayLost);
    if (console) {
        SYS_OpenConsole();
        SYS_DebugPrint("Debug window information:");
    }
    SYS_DetectMMX();
    if (!Hermes_Init()) SYS_Error("SYS_Init: Can't initialize Convertor Interface");
    SYS_SetInitialized();
}

// The processor identification instruction with leaf 1; the flag toggles
// that tell whether it exists are part of __get_cpuid.
bool SYS_DetectMMX() {
    g_bMMX = false;
#if defined(__i386__) || defined(__x86_64__)
    unsigned int eax, ebx, ecx, edx;
    if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) && (edx & (1u << 23))) {
        g_bMMX = true;
        SYS_Log("MMX Architecture detected.");
    }
#endif
    return g_bMMX;
}

// A fatal error during the shutdown comes back here: the shutdown event goes
// on with the responders after the one that failed, so each runs once. A
// failure in the steps after the event ends the process at once.
void SYS_Quit() {
    if (g_bShutdownSteps) EndProcess(1);
    if (!g_bQuitting) {
        g_bQuitting = true;
        SYS_Log("Quiting");
    }
    SYS_Shutdown();
    EndProcess(g_bFatal ? 1 : 0);
}

void SYS_Shutdown() {
    SYS_SendEvent(SYS_EV_SHUTDOWN, nullptr);
    g_bShutdownSteps = true;
    SYS_EmptyTimers();
    SYS_EmptyResponders();
    SYS_CloseConsole();
    if (g_pfnShutdownStep) g_pfnShutdownStep();
    SYS_CloseLog();
    g_bShutdownSteps = false;
}

void SYS_SetShutdownStep(SYS_SHUTDOWNPROC step) { g_pfnShutdownStep = step; }

void SYS_ReportException(DWORD code) {
    for (const ExceptionFormat& entry : kExceptionFormats)
        if (entry.code == code) SYS_Error(entry.format, kCrashNotice);
    SYS_Error("Fatal Exception: Unknown: %x\n%s\n", static_cast<unsigned>(code), kCrashNotice);
}
