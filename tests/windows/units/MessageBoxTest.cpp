// The message-box seam on Windows: VELVANOR_MESSAGEBOX answers first, then
// the box handler, and with neither the box is the system's own (answered
// here by a hook as soon as the system shows it, as a person would).
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/win32/windows.h"

namespace {

HHOOK g_hook = nullptr;
int g_nShown = 0;

// Answers No to the box the system activates on this thread.
LRESULT CALLBACK AnswerShownBox(int code, WPARAM wParam, LPARAM lParam) {
    if (code == HCBT_ACTIVATE) {
        g_nShown++;
        PostMessageA(reinterpret_cast<HWND>(wParam), WM_COMMAND, IDNO, 0);
    }
    return CallNextHookEx(g_hook, code, wParam, lParam);
}

int AnswerYes(const char*, const char*, UINT) { return IDYES; }

// No setting, no handler and the hook in place for one test.
class SystemBox : public testing::Test {
protected:
    void SetUp() override {
        _putenv_s("VELVANOR_MESSAGEBOX", "");
        m_previous = PLAT_SetBoxHandler(nullptr);
        g_nShown = 0;
        g_hook = SetWindowsHookExA(WH_CBT, AnswerShownBox, nullptr, GetCurrentThreadId());
        ASSERT_NE(g_hook, nullptr);
    }
    void TearDown() override {
        UnhookWindowsHookEx(g_hook);
        PLAT_SetBoxHandler(m_previous);
        _putenv_s("VELVANOR_MESSAGEBOX", "");
    }
    PLAT_BOXHANDLER m_previous = nullptr;
};

// The seam hands the box on to the system's MessageBoxA (not to itself
// again). Where Wine has no display the system makes no box and answers
// -1; where it has one, the hook answers the box it shows.
TEST_F(SystemBox, WithNeitherSettingNorHandlerTheSystemAsks) {
    const int answer = MessageBoxA(nullptr, "Exit the programm?", "Question", MB_YESNO);
    if (answer == -1)
        EXPECT_EQ(g_nShown, 0);
    else
        EXPECT_TRUE(answer == IDNO && g_nShown == 1) << "answer " << answer << ", boxes shown " << g_nShown;
}

TEST_F(SystemBox, TheSettingAndThenTheHandlerAnswerBeforeIt) {
    _putenv_s("VELVANOR_MESSAGEBOX", "no");
    PLAT_SetBoxHandler(AnswerYes);
    EXPECT_EQ(MessageBoxA(nullptr, "Exit the programm?", "Question", MB_YESNO), IDNO);
    _putenv_s("VELVANOR_MESSAGEBOX", "");
    EXPECT_EQ(MessageBoxA(nullptr, "Exit the programm?", "Question", MB_YESNO), IDYES);
    EXPECT_EQ(g_nShown, 0);
}

}  // namespace
