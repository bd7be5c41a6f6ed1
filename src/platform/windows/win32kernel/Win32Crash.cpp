// The crash bridge over a vectored exception handler. While a body runs
// under PLAT_TryExcept, a structured exception raised on its thread is
// shown to the filter; when the filter takes it, the handler jumps back to
// PLAT_TryExcept's frame, which returns the code. C++ exceptions leaving
// the body are seen as EXCEPTION_CPLUSPLUS, as Windows raises them.
#include <atomic>
#include <cstdlib>

#include "platform/portable/win32kernel/win32_handlers.h"

namespace {

struct TRY_FRAME {
    PLAT_FILTER filter;
    DWORD code;
    void* jump[5];  // __builtin_setjmp's buffer: no unwinding, the handler jumps
    TRY_FRAME* outer;
};

thread_local TRY_FRAME* t_frame = nullptr;
thread_local bool t_exitUnwinding = false;
std::atomic<PVOID> g_handler{nullptr};
// Set once the process has begun to exit: a guarded body's way out has
// begun then, and a fault (in a static's destructor) is the system's.
std::atomic<bool> g_bExiting{false};

void OnExit() { g_bExiting = true; }

LONG CALLBACK OnException(EXCEPTION_POINTERS* info) {
    TRY_FRAME* frame = t_frame;
    const DWORD code = info->ExceptionRecord->ExceptionCode;
    // C++ exceptions are the body's try block's to see; debugger notices pass.
    if (!frame || g_bExiting || code == EXCEPTION_CPLUSPLUS || code == 0x20474343u || code < 0x80000000u)
        return EXCEPTION_CONTINUE_SEARCH;
    if (frame->filter(code) != EXCEPTION_EXECUTE_HANDLER) return EXCEPTION_CONTINUE_SEARCH;
    frame->code = code;
    __builtin_longjmp(frame->jump, 1);
}

}  // namespace

void Win32_ExitUnwinding() { t_exitUnwinding = true; }

DWORD PLAT_TryExcept(PLAT_BODY body, void* argument, PLAT_FILTER filter) {
    if (!g_handler.load()) {
        PVOID expected = nullptr;
        PVOID handler = AddVectoredExceptionHandler(1, OnException);
        if (g_handler.compare_exchange_strong(expected, handler))
            atexit(OnExit);
        else
            RemoveVectoredExceptionHandler(handler);
    }
    TRY_FRAME frame{filter, 0, {}, t_frame};
    if (__builtin_setjmp(frame.jump)) {
        t_frame = frame.outer;
        return frame.code;
    }
    t_frame = &frame;
    try {
        body(argument);
    } catch (...) {
        t_frame = frame.outer;
        if (t_exitUnwinding) {
            // Past the outermost guarded body the unwinding is the handler's caller's.
            if (!frame.outer) t_exitUnwinding = false;
            throw;
        }
        if (filter(EXCEPTION_CPLUSPLUS) != EXCEPTION_EXECUTE_HANDLER) throw;
        return EXCEPTION_CPLUSPLUS;
    }
    t_frame = frame.outer;
    return 0;
}
