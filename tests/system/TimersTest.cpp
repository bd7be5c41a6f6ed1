// Timers in the main loop, driven by a fake clock: due ticks, counts, the
// tick wrap, and the shift after a time spent inactive.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "platform/linux/win32kernel/win32_internal.h"
#include "platform/win32/windows.h"
#include "system/System.h"

namespace {

// One turn of the main loop: the clock the driver sets, and the count the
// timer under test is called with (0: not called).
struct Turn {
    uint64_t milliseconds;
    uint32_t count;
};

const std::vector<Turn>* g_pTurns = nullptr;
size_t g_nTurn = 0;
uint32_t g_dwCount = 0;
std::vector<uint32_t> g_perTurn;

// Registered first, so it runs first in every turn: notes what the previous
// turn gave the timer under test, then sets the clock for this turn; quits
// after the last.
void Driver(uint32_t) {
    if (g_nTurn > 0) g_perTurn.push_back(g_dwCount);
    g_dwCount = 0;
    if (g_nTurn == g_pTurns->size()) SYS_Quit();
    FakeClock::SetMilliseconds((*g_pTurns)[g_nTurn++].milliseconds);
}

void UnderTest(uint32_t count) { g_dwCount = count; }

// Runs the main loop over the turns; the count the timer got in each turn.
std::vector<uint32_t> RunTurns(uint64_t registered, uint32_t rate, const std::vector<Turn>& turns) {
    EnsureEngine();
    FakeClock clock(registered);
    g_pTurns = &turns;
    g_nTurn = 0;
    g_perTurn.clear();
    SYS_AddTimer(Driver, 0);
    SYS_AddTimer(UnderTest, rate);
    SYS_SetActive(1);
    Outcome outcome = RunEngine([] { SYS_Run(); });
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.code, 0);
    return g_perTurn;
}

std::vector<uint32_t> Expected(const std::vector<Turn>& turns) {
    std::vector<uint32_t> counts;
    for (const Turn& turn : turns) counts.push_back(turn.count);
    return counts;
}

struct TimerCase {
    const char* name;
    uint64_t registered;
    uint32_t rate;
    std::vector<Turn> turns;
};

class Timers : public testing::TestWithParam<TimerCase> {};

}  // namespace

TEST_P(Timers, CountsAndDueTicks) {
    const TimerCase& timer = GetParam();
    EXPECT_EQ(RunTurns(timer.registered, timer.rate, timer.turns), Expected(timer.turns));
}

INSTANTIATE_TEST_SUITE_P(Cases, Timers,
                         testing::Values(
                             // Rate 85 is every 11 ms: first due at 1011. Reached 50 ms late it
                             // counts 50 / 11 + 1 = 5 and restarts its phase 11 ms after now.
                             TimerCase{"FiftyMillisecondsLate", 1000, 85, {{1010, 0}, {1061, 5}, {1071, 0}, {1072, 1}}},
                             // Reached 4 ms late it counts 1 and keeps its phase.
                             TimerCase{"FourMillisecondsLate", 1000, 85, {{1015, 1}, {1021, 0}, {1022, 1}, {1033, 1}}},
                             // Lateness is a signed 32-bit difference: the wrap changes nothing.
                             TimerCase{
                                 "TickCountWrap",
                                 0xFFFFFFF0ull,
                                 100,
                                 {{0xFFFFFFF9ull, 0}, {0x100000000ull, 1}, {0x100000003ull, 0}, {0x100000004ull, 1}}},
                             // Above 1000 calls a second the timer runs on every turn.
                             TimerCase{"EveryTurn", 0, 2000, {{0, 1}, {0, 1}, {500, 1}}}),
                         [](const testing::TestParamInfo<TimerCase>& test) { return std::string(test.param.name); });

namespace {

int g_nActivationTurn = 0;
std::vector<uint64_t> g_calledAt;

void ActivationDriver(uint32_t) {
    switch (g_nActivationTurn++) {
        case 0:
            // Ten seconds in the background, from tick 50 to 10050.
            FakeClock::SetMilliseconds(50);
            SYS_SetActive(0);
            FakeClock::SetMilliseconds(10050);
            SYS_SetActive(1);
            break;
        case 1:
            FakeClock::SetMilliseconds(10100);
            break;
        case 2:
            FakeClock::SetMilliseconds(10101);
            break;
        default:
            SYS_Quit();
    }
}

void Recorded(uint32_t) { g_calledAt.push_back(GetTickCount()); }

}  // namespace

TEST(TimerActivation, TimeSpentInactiveShiftsDueTicksByItselfPlusOne) {
    EnsureEngine();
    FakeClock clock(0);
    SYS_SetActive(1);
    g_nActivationTurn = 0;
    g_calledAt.clear();
    SYS_AddTimer(ActivationDriver, 0);
    SYS_AddTimer(Recorded, 10);  // due at 100, after the pause at 10101
    Outcome outcome = RunEngine([] { SYS_Run(); });
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(g_calledAt, std::vector<uint64_t>{10101});
}

namespace {

uint32_t g_adwHits[21];

template <int N>
void Hit(uint32_t) {
    g_adwHits[N]++;
}

template <int... N>
constexpr std::array<SYS_TIMERPROC, sizeof...(N)> HitTimers(std::integer_sequence<int, N...>) {
    return {Hit<N>...};
}

const std::array<SYS_TIMERPROC, 21> kTimers = HitTimers(std::make_integer_sequence<int, 21>());

}  // namespace

TEST(TimerTable, LimitsAndUnknownTimersArePrompted) {
    EnsureEngine();
    ScopedEnv answer("VELVANOR_MESSAGEBOX", "no");
    Outcome outcome = RunEngine([] {
        for (SYS_TIMERPROC timer : kTimers) SYS_AddTimer(timer, 0);
    });
    EXPECT_EQ(outcome.stderrText, "Error occured!: SYS_AddTimer: Limit of 20 timers exceeded!\nExit the programm?\n");
    // Removing one makes room; a second registration of a callback changes nothing.
    SYS_RemoveTimer(kTimers[0]);
    SYS_AddTimer(kTimers[20], 0);
    EXPECT_EQ(RunEngine([] { SYS_AddTimer(kTimers[20], 5); }).stderrText, "");
    SYS_Shutdown();
    outcome = RunEngine([] { SYS_RemoveTimer(kTimers[20]); });
    EXPECT_EQ(outcome.stderrText.rfind("Error occured!: SYS_RemoveTimer: Cannot find timer 0x", 0), 0u);
    EXPECT_EQ(FatalText([] { SYS_AddTimer(nullptr, 0); }).rfind("Assertion failed! -> File ", 0), 0u);
}

namespace {

// Set on the main thread just before the application becomes active.
bool g_bBackInFront = false;
int g_nCallsWhileInactive = 0;

template <int N>
void Background(uint32_t) {
    if (!g_bBackInFront) g_nCallsWhileInactive++;
}

void QuitWhenActive(uint32_t) {
    if (g_bBackInFront) SYS_Quit();
}

// A window part whose one window makes the application active when told
// so, on the main thread as the engine's own window procedure does.
LRESULT CALLBACK ActivatingWindow(HWND, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_ACTIVATEAPP && wParam) {
        g_bBackInFront = true;
        SYS_SetActive(1);
    }
    return 0;
}

const Win32WindowPart kActivatingPart = {
    [](DWORD milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); },
    [](HWND) -> WNDPROC { return ActivatingWindow; },
    [](LPCSTR, LPCSTR, UINT) { return 0; },
    [] {},
};

}  // namespace

TEST(TimerActivation, NoTimerRunsWhileInactiveOverRealTime) {
    EnsureEngine();
    SYS_SetActive(0);
    SYS_AddTimer(Background<0>, 0);
    SYS_AddTimer(Background<1>, 100);
    SYS_AddTimer(QuitWhenActive, 0);
    const Win32WindowPart* previous = Win32_GetWindowPart();
    Win32_SetWindowPart(&kActivatingPart);
    // A quarter of a second in the background on the real clock; then the
    // activation message wakes the loop.
    std::thread worker([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
        PLAT_PostMessage(reinterpret_cast<HWND>(1), WM_ACTIVATEAPP, TRUE, 0);
    });
    Outcome outcome = RunEngine([] { SYS_Run(); });
    worker.join();
    Win32_SetWindowPart(previous);
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(g_nCallsWhileInactive, 0);
}
