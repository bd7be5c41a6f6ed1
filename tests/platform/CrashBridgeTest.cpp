// The crash bridge: faults inside PLAT_TryExcept come back as structured-
// exception codes; codes the filter passes on get the system's handling.
#include <gtest/gtest.h>
#include <signal.h>

#include <stdexcept>

#include "platform/win32/windows.h"

namespace {

int TakeAll(DWORD) { return EXCEPTION_EXECUTE_HANDLER; }
int PassAll(DWORD) { return EXCEPTION_CONTINUE_SEARCH; }

__attribute__((no_sanitize("undefined"))) void DivideByZero(void*) {
    volatile int zero = 0;
    volatile int ten = 10;
    volatile int result = ten / zero;
    (void)result;
}

__attribute__((no_sanitize("undefined"))) void ReadNull(void*) {
    volatile int* pointer = nullptr;
    volatile int value = *pointer;
    (void)value;
}

// Deep enough to run into the stack's guard page whatever the stack limit.
volatile bool g_bRecurseForever = true;

__attribute__((noinline)) int Recurse(volatile int depth) {
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    if (!g_bRecurseForever) return frame[0];
    return Recurse(depth + 1) + frame[0];
}

void OverflowStack(void*) { Recurse(0); }

void Trap(void*) { __builtin_trap(); }

void Breakpoint(void*) {
#ifdef _WIN32
    DebugBreak();
#else
    raise(SIGTRAP);
#endif
}

// How the system ends a process that a passed-on integer division by zero
// kills: by the signal, or on Windows with the exception's code as status.
#ifdef _WIN32
const auto kKilledByDivide = testing::ExitedWithCode(static_cast<int>(EXCEPTION_INT_DIVIDE_BY_ZERO));
#else
const auto kKilledByDivide = testing::KilledBySignal(SIGFPE);
#endif

void Nothing(void*) {}

struct FaultCase {
    const char* name;
    PLAT_BODY body;
    DWORD code;
};

class CrashCodes : public testing::TestWithParam<FaultCase> {};

}  // namespace

TEST_P(CrashCodes, FaultBecomesItsExceptionCode) {
#if defined(__SANITIZE_ADDRESS__)
    if (GetParam().code == EXCEPTION_STACK_OVERFLOW || GetParam().code == EXCEPTION_ACCESS_VIOLATION)
        GTEST_SKIP() << "AddressSanitizer reports this fault itself";
#endif
    EXPECT_EQ(PLAT_TryExcept(GetParam().body, nullptr, TakeAll), GetParam().code);
    // The bridge is gone again: a second guarded run starts clean.
    EXPECT_EQ(PLAT_TryExcept(Nothing, nullptr, TakeAll), 0u);
}

INSTANTIATE_TEST_SUITE_P(Faults, CrashCodes,
                         testing::Values(FaultCase{"DivideByZero", DivideByZero, EXCEPTION_INT_DIVIDE_BY_ZERO},
                                         FaultCase{"ReadNull", ReadNull, EXCEPTION_ACCESS_VIOLATION},
                                         FaultCase{"StackOverflow", OverflowStack, EXCEPTION_STACK_OVERFLOW},
                                         FaultCase{"IllegalInstruction", Trap, EXCEPTION_ILLEGAL_INSTRUCTION},
                                         FaultCase{"Breakpoint", Breakpoint, EXCEPTION_BREAKPOINT}),
                         [](const testing::TestParamInfo<FaultCase>& test) { return std::string(test.param.name); });

TEST(CrashBridge, PassedOnCodeGetsTheSystemsDefaultHandling) {
    EXPECT_EXIT(PLAT_TryExcept(DivideByZero, nullptr, PassAll), kKilledByDivide, "");
}

namespace {

void ThrowRuntimeError(void*) { throw std::runtime_error("body"); }

struct ExitLike {};

// What an exit handler of a test does: it unwinds instead of ending.
void ThrowingExitHandler(int) { throw ExitLike{}; }

void ExitInBody(void*) { PLAT_Exit(1); }

}  // namespace

TEST(CrashBridge, AnExceptionLeavingTheBodyBecomesItsCodeUnlessPassedOn) {
    EXPECT_EQ(PLAT_TryExcept(ThrowRuntimeError, nullptr, TakeAll), EXCEPTION_CPLUSPLUS);
    EXPECT_THROW(PLAT_TryExcept(ThrowRuntimeError, nullptr, PassAll), std::runtime_error);
}

TEST(CrashBridge, TheUnwindingOfAnExitHandlerPasses) {
    PLAT_SetExitHandler(ThrowingExitHandler);
    EXPECT_THROW(PLAT_TryExcept(ExitInBody, nullptr, TakeAll), ExitLike);
    PLAT_SetExitHandler(nullptr);
    // A later guarded run reports exceptions again.
    EXPECT_EQ(PLAT_TryExcept(ThrowRuntimeError, nullptr, TakeAll), EXCEPTION_CPLUSPLUS);
}

namespace {

// Made before main, so that its destructor runs at exit after the bridge
// has begun to watch for the exit.
struct FaultAtExit {
    bool m_bArmed = false;
    ~FaultAtExit() {
        if (m_bArmed) DivideByZero(nullptr);
    }
} g_faultAtExit;

void ExitWithAFaultAtExit(void*) {
    g_faultAtExit.m_bArmed = true;
    exit(0);
}

}  // namespace

// A fault while the process exits (a static's destructor) is not brought
// back into the guarded body, whose way out has begun: the system's default
// handling ends the process.
TEST(CrashBridge, AFaultWhileTheProcessExitsGetsTheSystemsDefaultHandling) {
    EXPECT_EQ(PLAT_TryExcept(Nothing, nullptr, TakeAll), 0u);
    EXPECT_EXIT(PLAT_TryExcept(ExitWithAFaultAtExit, nullptr, TakeAll), kKilledByDivide, "");
}
