// The crash bridge: faults on the guarded thread become structured-exception
// codes, reported back into the frame of PLAT_TryExcept; so do C++ exceptions
// that leave the guarded body.
#include <pthread.h>
#include <setjmp.h>
#include <signal.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "platform/linux/win32kernel/win32_internal.h"
#include "platform/portable/win32kernel/win32_handlers.h"

namespace {

const int kSignals[] = {SIGSEGV, SIGFPE, SIGILL, SIGBUS, SIGTRAP};
const size_t kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);
const size_t kAltStackSize = 64 * 1024;
// Faults this close below the lowest stack address count as stack overflow.
const uintptr_t kGuardReach = 1024 * 1024;

struct Guard {
    sigjmp_buf jump;
    PLAT_FILTER filter;
    DWORD code;
    uintptr_t stackLow;
    Guard* previous;
};

thread_local Guard* t_guard = nullptr;
// Set once the process has begun to exit: a fault from then on (in a static
// destructor, say) is not brought back into the guarded body, whose
// shutdown has already run; it gets the system's default handling.
std::atomic<bool> g_exiting{false};

void MarkExiting() { g_exiting.store(true); }

// Set while an exit handler unwinds the thread instead of ending the process.
thread_local bool t_exitUnwinding = false;

uintptr_t LowestStackAddress() {
    pthread_attr_t attributes;
    void* address = nullptr;
    size_t size = 0;
    if (pthread_getattr_np(pthread_self(), &attributes) != 0) return 0;
    pthread_attr_getstack(&attributes, &address, &size);
    pthread_attr_destroy(&attributes);
    return reinterpret_cast<uintptr_t>(address);
}

DWORD FloatCode(int code) {
    switch (code) {
        case FPE_INTDIV:
            return EXCEPTION_INT_DIVIDE_BY_ZERO;
        case FPE_INTOVF:
            return EXCEPTION_INT_OVERFLOW;
        case FPE_FLTDIV:
            return EXCEPTION_FLT_DIVIDE_BY_ZERO;
        case FPE_FLTOVF:
            return EXCEPTION_FLT_OVERFLOW;
        case FPE_FLTUND:
            return EXCEPTION_FLT_UNDERFLOW;
        case FPE_FLTRES:
            return EXCEPTION_FLT_INEXACT_RESULT;
        case FPE_FLTSUB:
            return EXCEPTION_ARRAY_BOUNDS_EXCEEDED;
        default:
            return EXCEPTION_FLT_INVALID_OPERATION;
    }
}

DWORD ExceptionCode(int signal, const siginfo_t* info, const Guard* guard) {
    switch (signal) {
        case SIGFPE:
            return FloatCode(info->si_code);
        case SIGILL:
            return info->si_code == ILL_PRVOPC || info->si_code == ILL_PRVREG ? EXCEPTION_PRIV_INSTRUCTION
                                                                              : EXCEPTION_ILLEGAL_INSTRUCTION;
        case SIGBUS:
            return info->si_code == BUS_ADRALN ? EXCEPTION_DATATYPE_MISALIGNMENT : EXCEPTION_IN_PAGE_ERROR;
        case SIGTRAP:
            return EXCEPTION_BREAKPOINT;
        default: {
            auto address = reinterpret_cast<uintptr_t>(info->si_addr);
            bool belowStack =
                guard->stackLow && address < guard->stackLow + 4096 && address + kGuardReach >= guard->stackLow;
            return belowStack ? EXCEPTION_STACK_OVERFLOW : EXCEPTION_ACCESS_VIOLATION;
        }
    }
}

// The system's own handling: the default action, which ends the process.
void PassOn(int signal) {
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigaction(signal, &action, nullptr);
    raise(signal);
}

void OnSignal(int signal, siginfo_t* info, void*) {
    Guard* guard = t_guard;
    if (!guard || g_exiting.load()) {
        PassOn(signal);
        return;
    }
    DWORD code = ExceptionCode(signal, info, guard);
    if (guard->filter(code) != EXCEPTION_EXECUTE_HANDLER) {
        PassOn(signal);
        return;
    }
    guard->code = code;
    siglongjmp(guard->jump, 1);
}

// Installs the handlers and the alternate stack for its lifetime.
class Installation {
public:
    Installation() : m_stack(new char[kAltStackSize]) {
        stack_t stack = {};
        stack.ss_sp = m_stack.get();
        stack.ss_size = kAltStackSize;
        sigaltstack(&stack, &m_oldStack);
        struct sigaction action = {};
        action.sa_sigaction = OnSignal;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        for (size_t i = 0; i < kSignalCount; i++) sigaction(kSignals[i], &action, &m_old[i]);
    }
    ~Installation() {
        for (size_t i = 0; i < kSignalCount; i++) sigaction(kSignals[i], &m_old[i], nullptr);
        sigaltstack(&m_oldStack, nullptr);
    }
    Installation(const Installation&) = delete;
    Installation& operator=(const Installation&) = delete;

private:
    std::unique_ptr<char[]> m_stack;
    stack_t m_oldStack = {};
    struct sigaction m_old[kSignalCount] = {};
};

// Restores the enclosing guard however PLAT_TryExcept is left.
struct GuardScope {
    explicit GuardScope(Guard* guard) { t_guard = guard; }
    ~GuardScope() { t_guard = t_guard ? t_guard->previous : nullptr; }
    GuardScope(const GuardScope&) = delete;
    GuardScope& operator=(const GuardScope&) = delete;
};

}  // namespace

void Win32_ExitUnwinding() { t_exitUnwinding = true; }

DWORD PLAT_TryExcept(PLAT_BODY body, void* argument, PLAT_FILTER filter) {
    static const bool exitWatched = atexit(MarkExiting) == 0;
    (void)exitWatched;
    Installation installation;
    Guard guard;
    guard.filter = filter;
    guard.code = 0;
    guard.stackLow = LowestStackAddress();
    guard.previous = t_guard;
    GuardScope scope(&guard);
    t_exitUnwinding = false;
    if (sigsetjmp(guard.jump, 1) != 0) {
        // A fault in the display's libraries once its server went away is
        // the loss of the display, reported as such.
        if (const Win32WindowPart* part = Win32_GetWindowPart()) part->checkFault();
        return guard.code;
    }
    try {
        body(argument);
    } catch (...) {
        if (t_exitUnwinding || filter(EXCEPTION_CPLUSPLUS) != EXCEPTION_EXECUTE_HANDLER) throw;
        return EXCEPTION_CPLUSPLUS;
    }
    return 0;
}
