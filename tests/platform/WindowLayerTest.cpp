// The win32 layer's windows over SDL under Xvfb (800 x 600): frames and
// styles, classes, the event translation, size limits, display modes, GL
// contexts and the icon resource.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "WindowTest.h"
#include "platform/win32/windows.h"
#include "system/System.h"

namespace {

// Opens real windows through the win32 layer and checks both sides of them: the messages and
// answers the program gets, and what X tools report about the window. TestProc records what it is
// sent in g_seen; the tests pump the queue and then search that record with Saw and LastOf. The
// fixture registers one window class for the suite, and Create makes a test's window and looks up
// its X counterpart. The globals are shared by the fixture's tests, so size limits are set before
// Create, and TearDown resets them along with the window and the display mode.
struct Seen {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};
// In order of arrival. Some tests empty it midway, so that what they find afterwards was caused by
// the step that follows.
std::vector<Seen> g_seen;
// The client size limits a test window answers WM_GETMINMAXINFO with; 0
// leaves the system's.
int g_fixedWidth = 0;
// Read only when g_fixedWidth is not 0, so a height alone limits nothing.
int g_fixedHeight = 0;

// The answer is 0 for everything but WM_SYSCOMMAND, so a WM_CLOSE is recorded without destroying
// the window, which stays until TearDown.
LRESULT TestProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    g_seen.push_back({message, wParam, lParam});
    if (message == WM_GETMINMAXINFO && g_fixedWidth) {
        // The limits are kept as client sizes, but the message wants outer ones. For the
        // overlapped style a client of 400 x 300 grows to (-4, -23, 404, 304), so both track sizes
        // become 408 x 327. Equal minimum and maximum leave the window a single size.
        RECT rect = {0, 0, g_fixedWidth, g_fixedHeight};
        AdjustWindowRect(&rect, static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)), FALSE);
        auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
        info->ptMinTrackSize = {rect.right - rect.left, rect.bottom - rect.top};
        info->ptMaxTrackSize = info->ptMinTrackSize;
    }
    if (message == WM_SYSCOMMAND) return DefWindowProcA(window, message, wParam, lParam);
    return 0;
}

// Compares wParam too, which tells apart the states one message can report, such as WM_SIZE with
// SIZE_MINIMIZED or SIZE_RESTORED.
bool Saw(UINT message, WPARAM wParam) {
    for (const Seen& seen : g_seen)
        if (seen.message == message && seen.wParam == wParam) return true;
    return false;
}

// Searches from the newest entry back. The pointer leads into g_seen and is good only until
// another message is recorded or the vector is cleared, so use it at once and don't keep it while
// pumping.
const Seen* LastOf(UINT message) {
    for (auto it = g_seen.rbegin(); it != g_seen.rend(); ++it)
        if (it->message == message) return &*it;
    return nullptr;
}

class WindowLayer : public testing::Test {
protected:
    // Runs once, before the fixture's first test. ClassesAreCheckedByName counts on the class
    // still being there when it registers the name again.
    static void SetUpTestSuite() {
        WNDCLASSEXA windowClass = {};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.lpfnWndProc = TestProc;
        windowClass.hInstance = GetModuleHandleA(nullptr);
        // Gives the class an icon from the start, so that ClassIconIsTheProgramResource gets a
        // value other than 0 back when it replaces it.
        windowClass.hIcon = LoadIconA(nullptr, IDI_APPLICATION);
        windowClass.lpszClassName = "LayerTest";
        ASSERT_NE(RegisterClassExA(&windowClass), 0);
    }

    void TearDown() override {
        // The window goes first, so that messages recorded while it is destroyed are cleared as
        // well and don't reach the next test.
        if (m_window) DestroyWindow(m_window);
        g_seen.clear();
        g_fixedWidth = g_fixedHeight = 0;
        ChangeDisplaySettingsA(nullptr, 0);
    }

    // The pumping gives the window time to appear before it is looked up by its title, so each
    // test uses a title of its own. The checks are EXPECT because ASSERT needs a function
    // returning void; a failure here therefore doesn't stop the test.
    HWND Create(const char* title, DWORD style, int x, int y, int width, int height) {
        m_window = CreateWindowExA(0, "LayerTest", title, style | WS_VISIBLE, x, y, width, height, nullptr, nullptr,
                                   GetModuleHandleA(nullptr), nullptr);
        EXPECT_NE(m_window, nullptr);
        PumpFor(100);
        m_xWindow = XWindowOf(title);
        EXPECT_NE(m_xWindow, 0u);
        return m_window;
    }

    HWND m_window = nullptr;
    unsigned long m_xWindow = 0;
};

// The expected numbers add up from parts: a sizing frame takes 4 pixels a side, a caption without
// one 3, WS_BORDER alone 1 and the client edge 2 more, while caption and menu bar take 19 each at
// the top. The third case thus has 4 + 2 = 6 at the sides and 6 + 19 + 19 = 44 above.
TEST(WindowFrames, StylesDecideTheFrame) {
    struct Case {
        DWORD style;
        DWORD exStyle;
        BOOL menu;
        RECT expected;
    } cases[] = {
        {WS_POPUP, 0, FALSE, {0, 0, 640, 480}},
        {WS_OVERLAPPEDWINDOW, 0, FALSE, {-4, -23, 644, 484}},
        {WS_OVERLAPPEDWINDOW, WS_EX_CLIENTEDGE, TRUE, {-6, -44, 646, 486}},
        {WS_CAPTION | WS_SYSMENU, 0, FALSE, {-3, -22, 643, 483}},
        {WS_POPUP | WS_BORDER, 0, FALSE, {-1, -1, 641, 481}},
    };
    for (const Case& c : cases) {
        RECT rect = {0, 0, 640, 480};
        ASSERT_TRUE(AdjustWindowRectEx(&rect, c.style, c.menu, c.exStyle));
        EXPECT_EQ(rect.left, c.expected.left) << std::hex << c.style;
        EXPECT_EQ(rect.top, c.expected.top) << std::hex << c.style;
        EXPECT_EQ(rect.right, c.expected.right) << std::hex << c.style;
        EXPECT_EQ(rect.bottom, c.expected.bottom) << std::hex << c.style;
    }
}

// Class names are compared without regard to case, so "layertest" collides with the suite's
// "LayerTest". Each error code is read directly after the call that failed, before another call
// can replace it.
TEST_F(WindowLayer, ClassesAreCheckedByName) {
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = TestProc;
    windowClass.lpszClassName = "layertest";
    EXPECT_EQ(RegisterClassExA(&windowClass), 0);
    EXPECT_EQ(GetLastError(), ERROR_CLASS_ALREADY_EXISTS);
    EXPECT_FALSE(UnregisterClassA("NoSuchClass", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_CLASS_DOES_NOT_EXIST);
    EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "x", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), ERROR_CANNOT_FIND_WND_CLASS);
    // A class can't be unregistered while one of its windows lives. The refusal also keeps the
    // class available to the tests that follow.
    Create("ClassInUse", WS_POPUP, 0, 0, 50, 50);
    EXPECT_FALSE(UnregisterClassA("LayerTest", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_CLASS_HAS_WINDOWS);
}

// The X window is the client area; only a sizing frame lets a window
// manager resize it.
TEST_F(WindowLayer, PopupCoversItsRectangleAndIsNotResizable) {
    // A popup has no frame, so the outer rectangle given here and the client area X reports are
    // the same.
    Create("Popup", WS_POPUP, 10, 20, 300, 200);
    ScreenBox geometry = GeometryOf(m_xWindow);
    EXPECT_EQ(geometry.x, 10);
    EXPECT_EQ(geometry.y, 20);
    EXPECT_EQ(geometry.width, 300);
    EXPECT_EQ(geometry.height, 200);
    EXPECT_NE(Shell("xprop -id " + std::to_string(m_xWindow) + " WM_NORMAL_HINTS").find("maximum size: 300 by 200"),
              std::string::npos);
}

TEST_F(WindowLayer, OverlappedWindowHasAFrameAndFollowsAnOutsideResize) {
    // The frame takes 4 pixels at the sides and bottom and 23 at the top, so the client starts at
    // (100 + 4, 50 + 23) and measures 408 - 8 by 327 - 27.
    Create("Overlapped", WS_OVERLAPPEDWINDOW, 100, 50, 408, 327);
    ScreenBox geometry = GeometryOf(m_xWindow);
    EXPECT_EQ(geometry.x, 104);
    EXPECT_EQ(geometry.y, 73);
    EXPECT_EQ(geometry.width, 400);
    EXPECT_EQ(geometry.height, 300);
    // Here the text must be missing: with a sizing frame the current size is not the maximum.
    EXPECT_EQ(Shell("xprop -id " + std::to_string(m_xWindow) + " WM_NORMAL_HINTS").find("maximum size: 400 by 300"),
              std::string::npos);
    Shell("xdotool windowsize " + std::to_string(m_xWindow) + " 500 350");
    ASSERT_TRUE(PumpUntil([] { return LastOf(WM_SIZE) != nullptr; }));
    // WM_SIZE carries the client size, width in the low word and height in the high one. The
    // window rectangle adds the frame again: 500 + 8 by 350 + 27.
    EXPECT_EQ(LastOf(WM_SIZE)->lParam, MAKELPARAM(500, 350));
    RECT rect;
    GetWindowRect(m_window, &rect);
    EXPECT_EQ(rect.right - rect.left, 508);
    EXPECT_EQ(rect.bottom - rect.top, 377);
}

TEST_F(WindowLayer, OutsideResizeIsKeptWithinTheLimits) {
    g_fixedWidth = 400;
    g_fixedHeight = 300;
    Create("Limited", WS_OVERLAPPEDWINDOW, 100, 50, 408, 327);
    EXPECT_TRUE(Saw(WM_GETMINMAXINFO, 0));
    EXPECT_NE(Shell("xprop -id " + std::to_string(m_xWindow) + " WM_NORMAL_HINTS").find("maximum size: 400 by 300"),
              std::string::npos);
    // Forgets what creation recorded, so that a WM_SIZE found at the end can only come from the
    // resize.
    g_seen.clear();
    Shell("xdotool windowsize " + std::to_string(m_xWindow) + " 500 350");
    // The absence of a message can't be awaited with a condition, so a fixed time is pumped before
    // looking.
    PumpFor(300);
    ScreenBox geometry = GeometryOf(m_xWindow);
    EXPECT_EQ(geometry.width, 400);
    EXPECT_EQ(geometry.height, 300);
    EXPECT_EQ(LastOf(WM_SIZE), nullptr);
}

TEST_F(WindowLayer, MaximizeCarriedOutByDefWindowProcCoversTheScreen) {
    Create("Maximized", WS_OVERLAPPEDWINDOW, 100, 50, 208, 127);
    // Called directly, past TestProc. The client area has to fill the whole 800 x 600, which
    // leaves no room for the frame on the screen.
    DefWindowProcA(m_window, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    PumpFor(100);
    ScreenBox geometry = GeometryOf(m_xWindow);
    EXPECT_EQ(geometry.x, 0);
    EXPECT_EQ(geometry.y, 0);
    EXPECT_EQ(geometry.width, 800);
    EXPECT_EQ(geometry.height, 600);
    EXPECT_TRUE(Saw(WM_SIZE, SIZE_MAXIMIZED));
    EXPECT_TRUE(GetWindowLongA(m_window, GWL_STYLE) & WS_MAXIMIZE);
}

TEST_F(WindowLayer, FocusAndCloseBecomeMessages) {
    Create("Focus", WS_POPUP, 0, 0, 200, 200);
    SetForegroundWindow(m_window);
    SetFocus(m_window);
    ASSERT_TRUE(PumpUntil([] { return Saw(WM_ACTIVATEAPP, TRUE); }));
    EXPECT_EQ(PLAT_GetFocusWindow(), m_window);
    // With the focus on the root window no window of the program holds it, so the layer has to
    // report null.
    FocusRoot();
    ASSERT_TRUE(PumpUntil([] { return Saw(WM_ACTIVATEAPP, FALSE); }));
    EXPECT_EQ(PLAT_GetFocusWindow(), nullptr);
    SendCloseRequest(m_xWindow);
    EXPECT_TRUE(PumpUntil([] { return Saw(WM_CLOSE, 0); }));
}

TEST_F(WindowLayer, MinimizeAndRestoreReportTheirSizes) {
    Create("Minimize", WS_POPUP, 0, 0, 320, 240);
    // The focus is taken and given up first, so that getting it back later is a change and brings
    // a new WM_ACTIVATEAPP.
    SetForegroundWindow(m_window);
    ASSERT_TRUE(PumpUntil([] { return Saw(WM_ACTIVATEAPP, TRUE); }));
    FocusRoot();
    ASSERT_TRUE(PumpUntil([] { return Saw(WM_ACTIVATEAPP, FALSE); }));
    ShowWindow(m_window, SW_MINIMIZE);
    ASSERT_TRUE(PumpUntil([] { return Saw(WM_SIZE, SIZE_MINIMIZED); }));
    EXPECT_TRUE(GetWindowLongA(m_window, GWL_STYLE) & WS_MINIMIZE);
    // Removes the activation messages from the start of the test; otherwise entry 0 below would
    // not be the one that comes with the restore.
    g_seen.clear();
    // Coming back to a minimized window restores it, after the activation.
    FocusWindow(m_xWindow);
    ASSERT_TRUE(PumpUntil([] { return Saw(WM_SIZE, SIZE_RESTORED); }));
    ASSERT_GE(g_seen.size(), 2u);
    EXPECT_EQ(g_seen[0].message, static_cast<UINT>(WM_ACTIVATEAPP));
    EXPECT_EQ(LastOf(WM_SIZE)->lParam, MAKELPARAM(320, 240));
    EXPECT_FALSE(GetWindowLongA(m_window, GWL_STYLE) & WS_MINIMIZE);
}

// The display offers a single mode, so index 1 already ends the enumeration. Depths of 16 and 24
// bits are accepted at its size and reported back as current; 8 bits, a larger size and a smaller
// size are refused.
TEST(DisplayModes, SizesOfTheDisplayAreGrantedAtEmulatedDepths) {
    DEVMODEA mode = {};
    mode.dmSize = sizeof(mode);
    ASSERT_TRUE(EnumDisplaySettingsA(nullptr, 0, &mode));
    EXPECT_EQ(mode.dmPelsWidth, 800u);
    EXPECT_EQ(mode.dmPelsHeight, 600u);
    EXPECT_EQ(mode.dmBitsPerPel, 32u);
    EXPECT_FALSE(EnumDisplaySettingsA(nullptr, 1, &mode));

    struct Case {
        DWORD width, height, bits;
        LONG result;
    } cases[] = {
        {800, 600, 16, DISP_CHANGE_SUCCESSFUL}, {800, 600, 24, DISP_CHANGE_SUCCESSFUL},
        {800, 600, 8, DISP_CHANGE_BADMODE},     {1024, 768, 32, DISP_CHANGE_BADMODE},
        {640, 480, 32, DISP_CHANGE_BADMODE},
    };
    for (const Case& c : cases) {
        DEVMODEA wanted = {};
        wanted.dmSize = sizeof(wanted);
        wanted.dmPelsWidth = c.width;
        wanted.dmPelsHeight = c.height;
        wanted.dmBitsPerPel = c.bits;
        wanted.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
        EXPECT_EQ(ChangeDisplaySettingsA(&wanted, CDS_FULLSCREEN), c.result)
            << c.width << "x" << c.height << "x" << c.bits;
        DEVMODEA current = {};
        current.dmSize = sizeof(current);
        ASSERT_TRUE(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &current));
        if (c.result == DISP_CHANGE_SUCCESSFUL) {
            EXPECT_EQ(current.dmBitsPerPel, c.bits);
        }
        // Passing null returns to the display's own mode, so each case starts from 32 bits
        // whatever the one before it did.
        ChangeDisplaySettingsA(nullptr, 0);
        ASSERT_TRUE(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &current));
        EXPECT_EQ(current.dmBitsPerPel, 32u);
    }
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 800);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 600);
}

// A request for a double-buffered OpenGL window in which only the depth and stencil sizes vary.
PIXELFORMATDESCRIPTOR Descriptor(BYTE depthBits, BYTE stencilBits) {
    PIXELFORMATDESCRIPTOR descriptor = {};
    descriptor.nSize = sizeof(descriptor);
    descriptor.nVersion = 1;
    descriptor.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    descriptor.cColorBits = 32;
    descriptor.cDepthBits = depthBits;
    descriptor.cStencilBits = stencilBits;
    return descriptor;
}

// The pixel format decides the buffers; the context draws into the window.
TEST_F(WindowLayer, ContextHasTheBuffersOfThePixelFormat) {
    Create("Context", WS_POPUP, 0, 0, 64, 64);
    // Extension functions need a current context, so the name is not found yet; inside the loop it
    // is.
    EXPECT_EQ(wglGetProcAddress("glActiveTextureARB"), nullptr);
    HDC dc = GetDC(m_window);
    ASSERT_NE(dc, nullptr);
    // Without PFD_SUPPORT_OPENGL no format matches, and as none has been set on dc, creating a
    // context fails too.
    PIXELFORMATDESCRIPTOR noGL = Descriptor(16, 0);
    noGL.dwFlags = PFD_DRAW_TO_WINDOW;
    EXPECT_EQ(ChoosePixelFormat(dc, &noGL), 0);
    EXPECT_EQ(wglCreateContext(dc), nullptr);
    // A stencil buffer needs another visual, so the window gets a new one.
    for (BYTE stencil : {BYTE(8), BYTE(0)}) {
        // Both rounds use the same dc, which has to stay usable while the window behind it is
        // exchanged. The X window looked up by Create may be out of date from here on, and the
        // test doesn't use it again.
        PIXELFORMATDESCRIPTOR descriptor = Descriptor(24, stencil);
        int format = ChoosePixelFormat(dc, &descriptor);
        ASSERT_NE(format, 0);
        ASSERT_TRUE(SetPixelFormat(dc, format, &descriptor));
        HGLRC context = wglCreateContext(dc);
        ASSERT_NE(context, nullptr);
        ASSERT_TRUE(wglMakeCurrent(dc, context));
        GLint depthBits = 0, stencilBits = 0;
        glGetIntegerv(GL_DEPTH_BITS, &depthBits);
        glGetIntegerv(GL_STENCIL_BITS, &stencilBits);
        // The depth may come out larger than requested, but the stencil must match exactly;
        // otherwise the second round could pass with the 8 bits of the first.
        EXPECT_GE(depthBits, 24);
        EXPECT_EQ(stencilBits, stencil);
        EXPECT_NE(wglGetProcAddress("glActiveTextureARB"), nullptr);
        glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        // Read before SwapBuffers, because the back buffer's contents are undefined after a swap.
        unsigned char pixel[4] = {};
        glReadPixels(10, 10, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        EXPECT_EQ(pixel[0], 255);
        EXPECT_EQ(pixel[1], 0);
        EXPECT_EQ(pixel[2], 255);
        EXPECT_TRUE(SwapBuffers(dc));
        EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
        EXPECT_TRUE(wglDeleteContext(context));
    }
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 32);
    EXPECT_EQ(ReleaseDC(m_window, dc), 1);
}

TEST_F(WindowLayer, ClassIconIsTheProgramResource) {
    Create("Icon", WS_POPUP, 0, 0, 64, 64);
    EXPECT_EQ(LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(102)), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    HICON icon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(101));
    ASSERT_NE(icon, nullptr);
    // The call returns the value it replaces, here the icon from SetUpTestSuite. The change is
    // made to the class, yet it must reach a window that already exists, which the icon property
    // on the X window shows.
    EXPECT_NE(SetClassLongA(m_window, GCL_HICON, static_cast<LONG>(reinterpret_cast<LONG_PTR>(icon))), 0u);
    PumpFor(50);
    EXPECT_NE(Shell("xprop -id " + std::to_string(m_xWindow) + " _NET_WM_ICON").find("Icon (32 x 32)"),
              std::string::npos);
}

}  // namespace

namespace {

// Throws for WM_CLOSE alone, so that the window can be created and destroyed normally.
LRESULT ThrowingProc(HWND, UINT message, WPARAM, LPARAM) {
    if (message == WM_CLOSE) throw std::runtime_error("window procedure");
    return 0;
}

}  // namespace

TEST(WindowProcedure, AnExceptionInTheMainLoopIsTheCrashReport) {
    EnsureEngine();
    ScopedEnv answer("VELVANOR_MESSAGEBOX", "yes");
    HWND window = CreateClassWindow("ThrowingProc", ThrowingProc, WS_POPUP | WS_VISIBLE, 0, 0, 40, 40);
    ASSERT_NE(window, nullptr);
    // Posted and not sent, so the procedure runs, and throws, inside the loop of SYS_Run.
    PLAT_PostMessage(window, WM_CLOSE, 0, 0);
    Outcome outcome = RunEngine([] { SYS_Run(); });
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.code, 1);
    // rfind with position 0 matches only at the very start, so whatever follows the first line is
    // left open.
    EXPECT_EQ(outcome.ErrorText().rfind("Fatal Exception: Unknown: e06d7363\n", 0), 0u) << outcome.stderrText;
    // The window goes before its class, since a class in use is refused. No fixture cleans up
    // after this test.
    DestroyWindow(window);
    UnregisterClassA("ThrowingProc", GetModuleHandleA(nullptr));
}
