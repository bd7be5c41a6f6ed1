// COpenGLDevice on a 1024 x 768 screen, which has no 800 x 600 mode: the
// full-screen request is refused and the user is asked.
#include <gtest/gtest.h>

#include <string>

#include "TestSupport.h"
#include "WindowTest.h"
#include "display/COpenGLDevice.h"
#include "system/System.h"

namespace {

const char kPrompt[] =
    "Refusal Test: The Requested Fullscreen Mode Is Not Supported By\nYour Video Card. Use Windowed Mode Instead?";

int32_t g_mode[4];
void RecordMode(void* data) { memcpy(g_mode, data, sizeof(g_mode)); }

// Answered before any window exists: No gives 0 and no window, Yes a
// centred window of the asked client size at the desktop's depth.
TEST(Refusal, AnswerDecidesBetweenNothingAndAWindow) {
    EnsureEngine();
    SYS_AddResponder(RecordMode, SYS_EV_DISPLAYMODE, 1);
    COpenGLDevice device;
    device.m_pszName = "Refusal Test";
    {
        ScopedEnv answer("VELVANOR_MESSAGEBOX", "no");
        testing::internal::CaptureStderr();
        EXPECT_EQ(device.SetFullScreen(800, 600, 16, 16, nullptr), 0);
        EXPECT_NE(testing::internal::GetCapturedStderr().find(kPrompt), std::string::npos);
        EXPECT_FALSE(device.m_bReady);
        ASSERT_NE(device.m_pWnd, nullptr);
        EXPECT_EQ(device.m_pWnd->m_hWnd, nullptr);
    }
    ScopedEnv answer("VELVANOR_MESSAGEBOX", "yes");
    testing::internal::CaptureStderr();
    EXPECT_EQ(device.SetFullScreen(800, 600, 16, 16, nullptr), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(kPrompt), std::string::npos);
    EXPECT_FALSE(device.m_bFullScreen);
    EXPECT_EQ(device.m_nBits, 32);
    EXPECT_EQ(g_mode[0], 800);
    EXPECT_EQ(g_mode[1], 600);
    EXPECT_EQ(g_mode[2], 32);
    EXPECT_EQ(g_mode[3], 16);
    PumpFor(100);
    RECT outer;
    GetWindowRect(device.m_pWnd->m_hWnd, &outer);
    EXPECT_EQ(outer.left, (1024 - 808) >> 1);
    EXPECT_EQ(outer.top, (768 - 627) >> 1);
    ScreenBox box = GeometryOf(XWindowOf("Refusal Test"));
    EXPECT_EQ(box.x, outer.left + 4);
    EXPECT_EQ(box.y, outer.top + 23);
    EXPECT_EQ(box.width, 800);
    EXPECT_EQ(box.height, 600);
}

}  // namespace
