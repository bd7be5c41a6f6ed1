// The win32 layer off screen, as a capture uses it below any show: with a
// display named or not, windows draw into off-screen buffers, the display
// has the one mode of the off-screen size, a window asking for the
// foreground is active before the call returns, the swap hook sees each
// frame with its context current.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <vector>

#include "TestSupport.h"
#include "platform/win32/platform.h"
#include "platform/win32/windows.h"

namespace {

const int kWidth = 320;
const int kHeight = 240;

std::vector<WPARAM> g_activations;
LRESULT Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_ACTIVATEAPP) g_activations.push_back(wParam);
    return 0;
}

int g_nSwaps = 0;
int g_nSwapWidth = 0;
int g_nSwapHeight = 0;
unsigned char g_abyPixel[4] = {};
void OnSwap(int width, int height) {
    g_nSwaps++;
    g_nSwapWidth = width;
    g_nSwapHeight = height;
    glReadPixels(width / 2, height / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, g_abyPixel);
}

PIXELFORMATDESCRIPTOR Descriptor() {
    PIXELFORMATDESCRIPTOR descriptor = {};
    descriptor.nSize = sizeof(descriptor);
    descriptor.nVersion = 1;
    descriptor.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    descriptor.cColorBits = 32;
    descriptor.cDepthBits = 16;
    return descriptor;
}

TEST(OffScreen, DrawsWithoutAScreenInTheOneModeAndHandsEveryFrameToTheHook) {
    // A display that does not exist: off screen none is asked for.
    ScopedEnv display("DISPLAY", ":4242");
    PLAT_SetOffScreen(kWidth, kHeight);
    EXPECT_EQ(PLAT_OpenDisplay(), nullptr);

    DEVMODEA mode = {};
    mode.dmSize = sizeof(mode);
    ASSERT_TRUE(EnumDisplaySettingsA(nullptr, 0, &mode));
    EXPECT_EQ(mode.dmPelsWidth, static_cast<DWORD>(kWidth));
    EXPECT_EQ(mode.dmPelsHeight, static_cast<DWORD>(kHeight));
    EXPECT_EQ(mode.dmBitsPerPel, 32u);
    EXPECT_FALSE(EnumDisplaySettingsA(nullptr, 1, &mode));
    mode.dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
    EXPECT_EQ(ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
    mode.dmPelsWidth = 800;
    mode.dmPelsHeight = 600;
    EXPECT_EQ(ChangeDisplaySettingsA(&mode, CDS_TEST), DISP_CHANGE_BADMODE);

    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = Procedure;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "OffScreenTest";
    ASSERT_NE(RegisterClassExA(&windowClass), 0);
    HWND window = CreateWindowExA(WS_EX_APPWINDOW, "OffScreenTest", "OffScreenTest", WS_POPUP | WS_VISIBLE, 0, 0,
                                  kWidth, kHeight, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(SetForegroundWindow(window));
    EXPECT_EQ(g_activations, std::vector<WPARAM>{TRUE});

    HDC dc = GetDC(window);
    PIXELFORMATDESCRIPTOR descriptor = Descriptor();
    ASSERT_TRUE(SetPixelFormat(dc, ChoosePixelFormat(dc, &descriptor), &descriptor));
    HGLRC context = wglCreateContext(dc);
    ASSERT_NE(context, nullptr);
    ASSERT_TRUE(wglMakeCurrent(dc, context));
    PLAT_SetSwapHook(OnSwap);
    glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ASSERT_TRUE(SwapBuffers(dc));
    PLAT_SetSwapHook(nullptr);
    ASSERT_TRUE(SwapBuffers(dc));
    EXPECT_EQ(g_nSwaps, 1);
    EXPECT_EQ(g_nSwapWidth, kWidth);
    EXPECT_EQ(g_nSwapHeight, kHeight);
    EXPECT_EQ(std::vector<int>(g_abyPixel, g_abyPixel + 4), (std::vector<int>{255, 0, 255, 255}));

    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(context);
    DestroyWindow(window);
}

}  // namespace
