// The orderly shutdown after a C++ exception or a crash in the main loop, and
// after a fatal error during the shutdown itself: every shutdown responder
// runs once and the process ends with status 1.
#include <gtest/gtest.h>

#include <cstdio>
#include <new>
#include <stdexcept>
#include <string>

#include "TestSupport.h"
#include "system/System.h"

namespace {

const std::string kNotice =
    "\nThis program has hit a critical error.  Please notify the author with the above information.";
// The same text is expected whatever type was thrown: neither the type nor its message appears in
// it.
const std::string kUnknown = "Fatal Exception: Unknown: e06d7363\n" + kNotice + "\n";

enum Failure { kNone, kError, kThrow, kCrash };

// What each shutdown responder does, and the numbers of those that ran.
Failure g_aFailures[3];
// Each responder adds its number, so "012" proves both the order and that none ran twice.
std::string g_calls;

// The volatile variables keep the compiler from working out or dropping the division, and the
// attribute keeps the undefined-behaviour sanitizer from stepping in before the processor's own
// fault.
__attribute__((no_sanitize("undefined"))) void DivideByZero() {
    volatile int zero = 0;
    volatile int result = 10 / zero;
    (void)result;
}

template <int N>
void ShutdownResponder(void*) {
    // Recorded before the failure, so a responder that fails still counts as having run.
    g_calls += static_cast<char>('0' + N);
    switch (g_aFailures[N]) {
        case kError:
            // Control does not come back from SYS_Error, so no break follows.
            SYS_Error("Shutdown responder %d failed", N);
        case kThrow:
            throw std::runtime_error("shutdown responder");
        case kCrash:
            DivideByZero();
            break;
        case kNone:
            break;
    }
}

// Run last in a death test: the parent sees the child's calls on its
// standard error.
void PrintCalls(void*) { fprintf(stderr, "shutdown responders ran: %s\n", g_calls.c_str()); }

// Three shutdown responders: 0 at priority 1 as the input devices, 1 and 2
// at priority 3 as the device and the textures.
void AddShutdownResponders(Failure first, Failure second, Failure third) {
    // The responders are plain functions without data of their own, so their behaviour is set
    // here, before any of them can run.
    g_aFailures[0] = first;
    g_aFailures[1] = second;
    g_aFailures[2] = third;
    g_calls.clear();
    SYS_AddResponder(ShutdownResponder<0>, SYS_EV_SHUTDOWN, 1);
    SYS_AddResponder(ShutdownResponder<1>, SYS_EV_SHUTDOWN, 3);
    SYS_AddResponder(ShutdownResponder<2>, SYS_EV_SHUTDOWN, 3);
    // Priority 9 places it after the three others, when their numbers are complete.
    SYS_AddResponder(PrintCalls, SYS_EV_SHUTDOWN, 9);
}

Outcome RunWithTimer(SYS_TIMERPROC timer) {
    // Registered before SYS_Run, because the timer is what makes the loop end. RunEngine turns the
    // exit into an Outcome that the test can inspect.
    SYS_AddTimer(timer, 0);
    SYS_SetActive(1);
    return RunEngine([] { SYS_Run(); });
}

void ThrowRuntimeError(uint32_t) { throw std::runtime_error("timer"); }
void ThrowBadAlloc(uint32_t) { throw std::bad_alloc(); }
// An int is not derived from std::exception, so a handler for that class alone would miss it.
void ThrowInt(uint32_t) { throw 42; }
void ThrowingResponder(void*) { throw std::runtime_error("responder"); }
// Here the exception passes through SYS_SendEvent and the timer before it reaches the main loop.
void SendKeyDown(uint32_t) {
    int key = 1;
    SYS_SendEvent(SYS_EV_KEYDOWN, &key);
}
void DivideInTimer(uint32_t) { DivideByZero(); }
void QuitInTimer(uint32_t) { SYS_Quit(); }

struct ThrowCase {
    const char* name;
    SYS_TIMERPROC timer;
};

class MainLoopException : public testing::TestWithParam<ThrowCase> {};

}  // namespace

TEST_P(MainLoopException, IsReportedAsAnUnknownExceptionAndShutsDown) {
    EnsureEngine();
    AddShutdownResponders(kNone, kNone, kNone);
    // Only the SendKeyDown case sends this event; in the other cases the responder is never
    // called.
    SYS_AddResponder(ThrowingResponder, SYS_EV_KEYDOWN, 1);
    Outcome outcome = RunWithTimer(GetParam().timer);
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.code, 1);
    // Only the beginning is compared, since PrintCalls later writes its line to the same stream.
    EXPECT_EQ(outcome.stderrText.rfind("Error occured!: " + kUnknown, 0), 0u) << outcome.stderrText;
    EXPECT_EQ(g_calls, "012");
}

INSTANTIATE_TEST_SUITE_P(Cases, MainLoopException,
                         testing::Values(ThrowCase{"RuntimeErrorInATimer", ThrowRuntimeError},
                                         ThrowCase{"BadAllocInATimer", ThrowBadAlloc},
                                         ThrowCase{"NonStandardTypeInATimer", ThrowInt},
                                         ThrowCase{"RuntimeErrorInAResponder", SendKeyDown}),
                         [](const testing::TestParamInfo<ThrowCase>& test) { return std::string(test.param.name); });

namespace {

struct ShutdownCase {
    const char* name;
    // One entry for each responder, in the order in which they run.
    Failure failures[3];
    const char* firstError;
};

class FatalDuringShutdown : public testing::TestWithParam<ShutdownCase> {};

}  // namespace

TEST_P(FatalDuringShutdown, TheRemainingRespondersRunOnceEachThenStatusOne) {
    EnsureEngine();
    const ShutdownCase& shutdown = GetParam();
    AddShutdownResponders(shutdown.failures[0], shutdown.failures[1], shutdown.failures[2]);
    // SYS_Quit on its own ends with status 0, so the 1 expected below comes from the failure
    // during the shutdown.
    Outcome outcome = RunWithTimer(QuitInTimer);
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.code, 1);
    // With two failures, responders 0 and 1 each add their number once and fail, and 2 still
    // follows. Starting the list over after an error would give "0012" or the like.
    EXPECT_EQ(g_calls, "012");
    EXPECT_NE(outcome.stderrText.find(std::string("Error occured!: ") + shutdown.firstError), std::string::npos)
        << outcome.stderrText;
    // The rest of the shutdown ran too.
    EXPECT_FALSE(SYS_IsResponder(ShutdownResponder<0>));
}

// The last case borrows the text of kUnknown, which is a constant of this file and outlives the
// cases.
INSTANTIATE_TEST_SUITE_P(
    Cases, FatalDuringShutdown,
    testing::Values(ShutdownCase{"FirstFails", {kError, kNone, kNone}, "Shutdown responder 0 failed"},
                    ShutdownCase{"TwoFail", {kError, kError, kNone}, "Shutdown responder 0 failed"},
                    ShutdownCase{"LastFails", {kNone, kNone, kError}, "Shutdown responder 2 failed"},
                    ShutdownCase{"FirstThrows", {kThrow, kNone, kNone}, kUnknown.c_str()}),
    [](const testing::TestParamInfo<ShutdownCase>& test) { return std::string(test.param.name); });

namespace {

// Everything happens in the child process of a death test, so neither the crash nor the responders
// touch the test program itself.
[[noreturn]] void RunCrashing(SYS_TIMERPROC timer, Failure first) {
    EnsureEngine();
    AddShutdownResponders(first, kNone, kNone);
    SYS_AddTimer(timer, 0);
    SYS_SetActive(1);
    SYS_Run();
}

}  // namespace

TEST(CrashShutdown, ACrashInATimerRunsEveryShutdownResponder) {
    // The child's g_calls is out of reach for the parent, so the line from PrintCalls stands in
    // for it. The ".*" also spans line breaks and so skips the rest of the report.
    EXPECT_EXIT(RunCrashing(DivideInTimer, kNone), testing::ExitedWithCode(1),
                "Error occured!: Fatal Exception: Integer Divide By Zero\n.*shutdown responders ran: 012\n");
}

TEST(CrashShutdown, ACrashInAShutdownResponderLetsTheOthersRun) {
    // The timer starts an orderly shutdown, then responder 0 adds its number and divides by zero.
    // Responders 1 and 2 and PrintCalls must still run after that.
    EXPECT_EXIT(RunCrashing(QuitInTimer, kCrash), testing::ExitedWithCode(1),
                "Error occured!: Fatal Exception: Integer Divide By Zero\n.*shutdown responders ran: 012\n");
}
