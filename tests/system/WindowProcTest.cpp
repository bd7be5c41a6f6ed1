// The window procedure called as the system calls it, on a real window
// under Xvfb: what each message returns, the SYS_EV_WINMESSAGE events it
// sends, and what it leaves to DefWindowProcA.
#include <gtest/gtest.h>

#include <vector>

#include "TestSupport.h"
#include "WindowTest.h"
#include "platform/win32/windows.h"
#include "system/System.h"
#include "window/CWnd.h"

namespace {

std::vector<SYS_WINMSG> g_sent;

void RecordWinMessage(void* data) { g_sent.push_back(*static_cast<SYS_WINMSG*>(data)); }

// The test window's own procedure: what the queue delivers goes nowhere.
LRESULT QuietProc(HWND, UINT, WPARAM, LPARAM) { return 0; }

// An event the procedure must send; width and height only where the message
// defines them (-1: undefined, not compared).
struct Sent {
    uint32_t message;
    LPARAM parameter;
    int64_t width = -1, height = -1;
};

struct Row {
    const char* name;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    LRESULT result;
    std::vector<Sent> sent;
    bool maximized;  // DefWindowProcA got the message and carried out a maximize
};

}  // namespace

TEST(WindowProc, EachMessageReturnsSendsAndPassesOnAsTheWindowNeeds) {
    EnsureEngine();
    HWND window = CreateClassWindow("WindowProcTest", QuietProc, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 320, 240);
    ASSERT_NE(window, nullptr);
    PumpFor(100);
    SYS_AddResponder(RecordWinMessage, SYS_EV_WINMESSAGE, 0);

    MINMAXINFO limits = {};
    const LPARAM limitsPointer = reinterpret_cast<LPARAM>(&limits);
    const Row rows[] = {
        {"move", WM_MOVE, 0, MAKELPARAM(30, 40), 1, {{WM_MOVE, MAKELPARAM(30, 40)}}, false},
        {"restored", WM_SIZE, SIZE_RESTORED, MAKELPARAM(640, 480), 0, {{WM_SIZE, 0, 640, 480}}, false},
        {"maximized", WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(800, 600), 0, {{WM_SYSCOMMAND, SC_MAXIMIZE}}, false},
        {"minimized", WM_SIZE, SIZE_MINIMIZED, 0, 0, {}, false},
        {"size limits", WM_GETMINMAXINFO, 0, limitsPointer, 0, {{WM_GETMINMAXINFO, limitsPointer}}, false},
        {"maximize request", WM_SYSCOMMAND, SC_MAXIMIZE, 0, 0, {{WM_SYSCOMMAND, SC_MAXIMIZE}}, false},
        {"screen saver", WM_SYSCOMMAND, SC_SCREENSAVE, 0, 0, {}, false},
        {"monitor power", WM_SYSCOMMAND, SC_MONITORPOWER, 2, 0, {}, false},
        // The whole wParam is compared: with its low bits set it is no
        // maximize of the engine's, and DefWindowProcA carries it out.
        {"maximize request with low bits", WM_SYSCOMMAND, SC_MAXIMIZE | 2, 0, 0, {}, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        g_sent.clear();
        EXPECT_EQ(SYS_WindowProc(window, row.message, row.wParam, row.lParam), row.result);
        ASSERT_EQ(g_sent.size(), row.sent.size());
        for (size_t i = 0; i < row.sent.size(); ++i) {
            EXPECT_EQ(g_sent[i].dwMessage, row.sent[i].message);
            EXPECT_EQ(g_sent[i].lParam, row.sent[i].parameter);
            if (row.sent[i].width < 0) continue;
            EXPECT_EQ(g_sent[i].dwWidth, row.sent[i].width);
            EXPECT_EQ(g_sent[i].dwHeight, row.sent[i].height);
        }
        const bool maximized = GetWindowLongA(window, GWL_STYLE) & WS_MAXIMIZE;
        EXPECT_EQ(maximized, row.maximized);
        if (maximized) ShowWindow(window, SW_RESTORE);
    }

    SYS_RemoveResponder(RecordWinMessage);
    DestroyWindow(window);
}
