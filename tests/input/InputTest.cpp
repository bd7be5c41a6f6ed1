// CInput over the DirectInput layer on an 800 x 600 Xvfb screen, typed at
// and clicked with xdotool.
#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "WindowTest.h"
#include "display/COpenGLDevice.h"
#include "input/CInput.h"
#include "input/CMouseThread.h"
#include "system/System.h"

namespace {

const char kTitle[] = "Input Test";

// One event as a responder received it. For a key, words[0] is the scan code and the rest stay 0;
// for the mouse, words[0] and words[1] are the position.
struct Event {
    uint32_t code;
    int32_t words[4];
};
std::vector<Event> g_events;

// A responder gets only the data pointer, not the event's code, so each code has its own instance
// of this template. Words says how many 32-bit values may be read from data: 1 for keys, 4 for the
// mouse.
template <uint32_t Code, int Words>
void Record(void* data) {
    Event event = {Code, {0, 0, 0, 0}};
    memcpy(event.words, data, Words * sizeof(int32_t));
    g_events.push_back(event);
}

COpenGLDevice* g_device = nullptr;

// Keeps the order of arrival, so back() is the latest event of that code and [0] the first.
std::vector<Event> EventsOf(uint32_t code) {
    std::vector<Event> found;
    for (const Event& event : g_events)
        if (event.code == code) found.push_back(event);
    return found;
}

// Lets the main loop's keyboard poll run (it also sends the mouse events).
bool PollUntil(const std::function<bool()>& done, int milliseconds = 3000) {
    // Each pass polls before it asks done, so done sees the events of that very poll. A done that
    // always returns false makes this a plain wait of the given time with polling going on.
    return PumpUntil(
        [&] {
            CInput::PollKeyboard(1);
            return done();
        },
        milliseconds);
}

// The ids of the process's threads now.
std::set<std::string> Threads() {
    std::set<std::string> threads;
    // Linux lists each thread of the process as a folder named by its id; the entries "." and ".."
    // are left out.
    if (DIR* tasks = opendir("/proc/self/task")) {
        while (dirent* entry = readdir(tasks))
            if (entry->d_name[0] != '.') threads.insert(entry->d_name);
        closedir(tasks);
    }
    return threads;
}

// Those of after that before does not hold.
std::set<std::string> Added(const std::set<std::string>& before, const std::set<std::string>& after) {
    std::set<std::string> added;
    // set_difference needs both ranges sorted, which std::set guarantees.
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::inserter(added, added.end()));
    return added;
}

class Input : public testing::Test {
protected:
    // The window and the responders are made once and serve all tests of the suite; only the
    // CInput object is made anew by each test.
    static void SetUpTestSuite() {
        EnsureEngine();
        SYS_AddResponder(Record<SYS_EV_KEYDOWN, 1>, SYS_EV_KEYDOWN, 1);
        SYS_AddResponder(Record<SYS_EV_KEYUP, 1>, SYS_EV_KEYUP, 1);
        SYS_AddResponder(Record<SYS_EV_MOUSEMOVE, 4>, SYS_EV_MOUSEMOVE, 1);
        SYS_AddResponder(Record<SYS_EV_BUTTON0DOWN, 4>, SYS_EV_BUTTON0DOWN, 1);
        SYS_AddResponder(Record<SYS_EV_BUTTON0UP, 4>, SYS_EV_BUTTON0UP, 1);
        SYS_AddResponder(Record<SYS_EV_BUTTON1DOWN, 4>, SYS_EV_BUTTON1DOWN, 1);
        SYS_AddResponder(Record<SYS_EV_BUTTON1UP, 4>, SYS_EV_BUTTON1UP, 1);
        g_device = new COpenGLDevice;
        g_device->m_pszName = kTitle;
        ASSERT_EQ(g_device->SetFullScreen(800, 600, 32, 16, nullptr), 1);
    }

    static void TearDownTestSuite() { delete g_device; }

    void SetUp() override {
        // Each test starts with the pointer at the centre of the screen and the window active,
        // whatever the test before it did to the focus.
        Shell("xdotool mousemove 400 300");
        FocusWindow(XWindowOf(kTitle));
        ASSERT_TRUE(PumpUntil([] { return SYS_IsActive() == 1; }));
    }

    void TearDown() override {
        // Deleting null does nothing, so a test may delete the input itself if it then sets
        // m_input to null.
        delete m_input;
        g_events.clear();
    }

    // Polls for 100 ms after creation and drops what arrived, so that the tests count only events
    // they cause themselves.
    void CreateInput(int exclusive) {
        m_input = new CInput;
        m_input->Create(g_hInstance, g_device->m_pWnd->m_hWnd, exclusive);
        PollUntil([] { return false; }, 100);
        g_events.clear();
    }

    CInput* m_input = nullptr;
};

TEST_F(Input, KeysArriveAsScanCodesOnePairPerPress) {
    CreateInput(0);
    struct Key {
        const char* name;
        uint32_t code;
    } keys[] = {
        {"Escape", DIK_ESCAPE},
        {"r", DIK_R},
        {"Return", DIK_RETURN},
        {"d", DIK_D},
        {"Alt_L", DIK_LMENU},
        {"F1", DIK_F1},
        {"F2", DIK_F2},
        {"F3", DIK_F3},
        {"F4", DIK_F4},
        {"space", DIK_SPACE},
        {"Right", DIK_RIGHT},
        {"Home", DIK_HOME},
        {"KP_Enter", DIK_NUMPADENTER},
        {"Delete", DIK_DELETE},
        {"Super_L", DIK_LWIN},
        {"minus", DIK_MINUS},
        {"F12", DIK_F12},
        {"Tab", DIK_TAB},
    };
    std::string command = "xdotool key";
    for (const Key& key : keys) command += std::string(" ") + key.name;
    Shell(command);
    // A down and an up for each of the 18 keys: 36 events, which fit the 64 records even if one
    // poll gets them all.
    const size_t expected = 2 * (sizeof(keys) / sizeof(keys[0]));
    ASSERT_TRUE(PollUntil([&] { return g_events.size() >= expected; })) << g_events.size();
    // The wait above ends at 36 or more; this catches surplus events that came in the same poll.
    ASSERT_EQ(g_events.size(), expected);
    for (size_t i = 0; i < expected; i++) {
        // Even places are presses and odd ones releases, two to a key: event 9 is the release of
        // keys[4], Alt_L.
        EXPECT_EQ(g_events[i].code,
                  i % 2 ? static_cast<uint32_t>(SYS_EV_KEYUP) : static_cast<uint32_t>(SYS_EV_KEYDOWN));
        EXPECT_EQ(static_cast<uint32_t>(g_events[i].words[0]), keys[i / 2].code) << keys[i / 2].name;
    }
}

TEST_F(Input, HeldKeyShowsInTheTableWithoutRepeats) {
    CreateInput(0);
    Shell("xdotool keydown Alt_L");
    ASSERT_TRUE(PollUntil([] { return !g_events.empty(); }));
    EXPECT_EQ(m_input->m_pKeys[DIK_LMENU], 1);
    // The key stays down for 700 ms of polling; an event for a repeat would raise the count above
    // the single press.
    PollUntil([] { return false; }, 700);
    EXPECT_EQ(g_events.size(), 1u);
    Shell("xdotool keyup Alt_L");
    ASSERT_TRUE(PollUntil([] { return g_events.size() == 2; }));
    EXPECT_EQ(g_events[1].code, static_cast<uint32_t>(SYS_EV_KEYUP));
    EXPECT_EQ(m_input->m_pKeys[DIK_LMENU], 0);
    // Right Alt, which the Alt+Enter test also looks at.
    Shell("xdotool keydown Alt_R");
    ASSERT_TRUE(PollUntil([&] { return m_input->m_pKeys[DIK_RMENU] == 1; }));
    Shell("xdotool keyup Alt_R");
    EXPECT_TRUE(PollUntil([&] { return m_input->m_pKeys[DIK_RMENU] == 0; }));
}

// 80 transitions do not fit the 64 records: that poll delivers nothing.
TEST_F(Input, FloodBetweenPollsDeliversNothing) {
    CreateInput(0);
    // 26 + 14 = 40 letters, each pressed and released, make the 80 transitions.
    Shell("xdotool type --delay 1 abcdefghijklmnopqrstuvwxyzabcdefghijklmn");
    // Pumps without polling the keyboard, so the transitions pile up; PollUntil would fetch them
    // in small portions that fit.
    PumpFor(300);
    CInput::PollKeyboard(1);
    EXPECT_TRUE(g_events.empty());
    for (int key = 0; key < 256; key++) EXPECT_EQ(m_input->m_pKeys[key], 0) << key;
    // The next key must work as usual, and its press must be the first event, so nothing of the
    // flood is delivered late.
    Shell("xdotool key x");
    ASSERT_TRUE(PollUntil([] { return g_events.size() >= 2; }));
    EXPECT_EQ(static_cast<uint32_t>(g_events[0].words[0]), static_cast<uint32_t>(DIK_X));
}

TEST_F(Input, InactiveDevicesAreUnacquiredAndComeBack) {
    CreateInput(0);
    FocusRoot();
    ASSERT_TRUE(PumpUntil([] { return SYS_IsActive() == 0; }));
    DIDEVICEOBJECTDATA records[64];
    // GetDeviceData reads count as the room in records and writes back the number it filled in, so
    // count is set again before each call.
    DWORD count = 64;
    EXPECT_EQ(m_input->m_lpDIKeyboard->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), records, &count, 0),
              DIERR_NOTACQUIRED);
    count = 64;
    EXPECT_EQ(m_input->m_lpDIMouse->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), records, &count, 0), DIERR_NOTACQUIRED);
    // Asking for the keyboard again is refused for as long as the window is not active.
    EXPECT_EQ(m_input->m_lpDIKeyboard->Acquire(), DIERR_OTHERAPPHASPRIO);
    Shell("xdotool key a mousemove 100 100");
    PollUntil([] { return false; }, 200);
    EXPECT_TRUE(g_events.empty());
    FocusWindow(XWindowOf(kTitle));
    ASSERT_TRUE(PumpUntil([] { return SYS_IsActive() == 1; }));
    count = 64;
    // The test calls no Acquire here: becoming active must have acquired the devices again by
    // itself.
    EXPECT_EQ(m_input->m_lpDIKeyboard->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), records, &count, 0), DI_OK);
    EXPECT_TRUE(m_input->m_bMouseAcquired);
    Shell("xdotool key a");
    EXPECT_TRUE(PollUntil([] { return g_events.size() >= 2; }));
}

TEST_F(Input, SharedMouseFollowsTheCursorAndCountsClicksInside) {
    CreateInput(0);
    Shell("xdotool mousemove 100 120");
    // Only the last motion is compared, since the pointer may be reported at other places on its
    // way.
    ASSERT_TRUE(PollUntil([] {
        std::vector<Event> moves = EventsOf(SYS_EV_MOUSEMOVE);
        return !moves.empty() && moves.back().words[0] == 100 && moves.back().words[1] == 120;
    }));
    EXPECT_EQ(m_input->m_nMouseX, 100);
    // Button 4 is a turn of the wheel in X. It must add no button event, so exactly four codes are
    // expected below.
    Shell("xdotool click 1 click 3 click 4");
    ASSERT_TRUE(PollUntil([] { return EventsOf(SYS_EV_BUTTON1UP).size() == 1; }));
    std::vector<uint32_t> codes;
    for (const Event& event : g_events)
        if (event.code != SYS_EV_MOUSEMOVE) codes.push_back(event.code);
    EXPECT_EQ(codes,
              (std::vector<uint32_t>{SYS_EV_BUTTON0DOWN, SYS_EV_BUTTON0UP, SYS_EV_BUTTON1DOWN, SYS_EV_BUTTON1UP}));
    Event down = EventsOf(SYS_EV_BUTTON0DOWN)[0];
    EXPECT_EQ(down.words[0], 100);
    EXPECT_EQ(down.words[1], 120);
    EXPECT_EQ(m_input->m_bLeftButton, 0);
    // Column 0 counts as outside: the motion is reported, the click is not.
    g_events.clear();
    Shell("xdotool mousemove 0 50 click 1");
    ASSERT_TRUE(PollUntil([] {
        std::vector<Event> moves = EventsOf(SYS_EV_MOUSEMOVE);
        return !moves.empty() && moves.back().words[0] == 0;
    }));
    // The wait above ends with the motion, so a click event gets another 300 ms to show up before
    // its absence is checked.
    PollUntil([] { return false; }, 300);
    EXPECT_TRUE(EventsOf(SYS_EV_BUTTON0DOWN).empty());
    EXPECT_FALSE(m_input->m_bMouseInside);
}

// A window smaller than the screen: the shared mouse follows the pointer
// beyond the window's right and bottom edges, clicks there count (the
// inside test is against the screen), and coming back moves it again.
TEST_F(Input, SharedMouseFollowsThePointerOutsideTheWindow) {
    // A failed ASSERT leaves the test at once; the destructor still brings the full screen back
    // for the tests that follow.
    struct FullScreenAgain {
        ~FullScreenAgain() { g_device->SetFullScreen(800, 600, 32, 16, nullptr); }
    } fullScreenAgain;
    ASSERT_EQ(g_device->SetWindowed(400, 300, 16, 0, nullptr), 1);
    ASSERT_TRUE(PumpUntil([] { return SYS_IsActive() == 1; }));
    RECT outer;
    GetWindowRect(g_device->m_pWnd->m_hWnd, &outer);
    // Mouse positions count from the client area's corner, which lies 4 right of and 23 below the
    // frame's. With the frame at 0,0, the pointer at 750,550 is reported as 746,527.
    const int clientX = outer.left + 4, clientY = outer.top + 23;
    CreateInput(0);
    auto movedTo = [](int x, int y) {
        // Copies x and y, because the returned check runs after movedTo has ended.
        return [x, y] {
            std::vector<Event> moves = EventsOf(SYS_EV_MOUSEMOVE);
            return !moves.empty() && moves.back().words[0] == x && moves.back().words[1] == y;
        };
    };
    Shell("xdotool mousemove 750 550");
    ASSERT_TRUE(PollUntil(movedTo(750 - clientX, 550 - clientY)));
    // Held while the loop looks: nothing outside the window sends events.
    Shell("xdotool mousedown 1 sleep 0.3 mouseup 1 > /dev/null 2>&1 &");
    ASSERT_TRUE(PollUntil([] { return !EventsOf(SYS_EV_BUTTON0UP).empty(); }));
    Event down = EventsOf(SYS_EV_BUTTON0DOWN).at(0);
    EXPECT_EQ(down.words[0], 750 - clientX);
    EXPECT_EQ(down.words[1], 550 - clientY);
    Shell("xdotool mousemove 300 250");
    EXPECT_TRUE(PollUntil(movedTo(300 - clientX, 250 - clientY)));
}

TEST_F(Input, ExclusiveMouseSumsMotionAndClampsToTheScreen) {
    CreateInput(1);
    // Two moves of 500,300 add up to 1000,600, past 799,599 from any starting point on the screen,
    // so the position must stop in the corner.
    Shell("xdotool mousemove_relative 500 300");
    PollUntil([] { return false; }, 200);
    Shell("xdotool mousemove_relative 500 300");
    ASSERT_TRUE(PollUntil([&] { return m_input->m_nMouseX == 799 && m_input->m_nMouseY == 599; }))
        << m_input->m_nMouseX << "," << m_input->m_nMouseY;
    // The "--" keeps xdotool from reading the negative numbers as options. Reaching 0,0 also gives
    // the next step a known start.
    Shell("xdotool mousemove_relative -- -3000 -3000");
    ASSERT_TRUE(PollUntil([&] { return m_input->m_nMouseX == 0 && m_input->m_nMouseY == 0; }));
    g_events.clear();
    Shell("xdotool mousemove_relative 40 30 click 1");
    ASSERT_TRUE(PollUntil([] { return !EventsOf(SYS_EV_BUTTON0UP).empty(); }));
    Event down = EventsOf(SYS_EV_BUTTON0DOWN).at(0);
    EXPECT_EQ(down.words[0], 40);
    EXPECT_EQ(down.words[1], 30);
    // The motion must be sent before the click that follows it, so that the click happens at the
    // new position.
    EXPECT_EQ(g_events.front().code, static_cast<uint32_t>(SYS_EV_MOUSEMOVE));
}

TEST_F(Input, DestructorJoinsTheMouseThread) {
    // Other libraries (the GL driver, a sanitizer) may start threads of
    // their own meanwhile: of the threads new since the input was made, the
    // mouse thread is gone once the destructor returns.
    const std::set<std::string> before = Threads();
    CreateInput(0);
    const std::set<std::string> started = Added(before, Threads());
    EXPECT_GE(started.size(), 1u);
    EXPECT_TRUE(m_input->m_pMouseThread->m_bRunning);
    delete m_input;
    m_input = nullptr;
    // The arguments are swapped on purpose: this gives the threads of started that no longer run,
    // and at least one must have gone.
    EXPECT_GE(Added(Threads(), started).size(), 1u) << "the mouse thread outlived its input object";
    EXPECT_EQ(g_pInput, nullptr);
}

TEST(InputErrors, NamesOfDirectInputResults) {
    struct Case {
        HRESULT result;
        const char* name;
    } cases[] = {
        {DIERR_INPUTLOST, "DIERR_INPUTLOST"},
        {DIERR_NOTACQUIRED, "DIERR_NOTACQUIRED"},
        {E_HANDLE, "DIERR_E_HANDLE"},
        {DIERR_OLDDIRECTINPUTVERSION, "DIERR_OLDDIRECTINPUTVERISON"},
        {static_cast<HRESULT>(0x80004005), "DIERR_UNKNOWN"},
    };
    for (const Case& c : cases) EXPECT_STREQ(DI_ErrorName(c.result), c.name);
    // DI_BUFFEROVERFLOW is a success code that only tells of lost records, so DI_Check must not
    // end the program for it.
    EXPECT_EQ(FatalText([] { DI_Check(DI_BUFFEROVERFLOW, "ignored"); }), "");
}

TEST(InputErrors, SetUpFailuresAreFatal) {
    // In this style each death test runs the test program anew in a child process, free of the
    // windows, threads and input objects of earlier tests.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    // Set before the death tests, so that their child processes inherit it.
    ScopedEnv answer("VELVANOR_MESSAGEBOX", "yes");
    // The null window makes SetCooperativeLevel fail. The expected text is a regular expression,
    // hence the escaped brackets.
    EXPECT_EXIT(
        {
            EnsureEngine();
            (new CInput)->Create(g_hInstance, nullptr, 0);
        },
        testing::ExitedWithCode(1),
        "Error occured!: CInput::Create\\(\\)::m_lpDIKeyboard->SetCooperativeLevel\\(\\) -> DIERR_E_HANDLE");
    // The first CreateFromApp must succeed, as the message expected is that of the second, made
    // while the first object still exists.
    EXPECT_EXIT(
        {
            EnsureEngine();
            auto* device = new COpenGLDevice;
            device->m_pszName = "Second Input";
            device->SetFullScreen(800, 600, 32, 16, nullptr);
            (new CInput)->CreateFromApp(device->m_pWnd);
            (new CInput)->CreateFromApp(device->m_pWnd);
        },
        testing::ExitedWithCode(1), "Error occured!: CInput::Create\\(\\) -> Only one input object canbe!");
}

}  // namespace
