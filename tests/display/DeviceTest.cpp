// COpenGLDevice on an 800 x 600 Xvfb screen, where full screen is real.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "WindowTest.h"
#include "display/COpenGLDevice.h"
#include "system/System.h"

namespace {

const char kTitle[] = "Device Test";

// One entry per display mode event, in the order width, height, colour bits, depth bits. SetUp
// empties it, so a test sees only its own mode sets.
std::vector<std::vector<int32_t>> g_modes;
void RecordMode(void* data) {
    auto* words = static_cast<int32_t*>(data);
    g_modes.push_back({words[0], words[1], words[2], words[3]});
}

// Writes into the engine log, so that a test can check how the event falls between the window
// procedure's own lines.
void LogActivation(void* data) { SYS_Log("test: activate %d", *static_cast<int*>(data)); }

class Device : public testing::Test {
protected:
    static void SetUpTestSuite() {
        EnsureEngine();
        // Added once for the suite rather than in SetUp; adding them for each test would record
        // every event several times.
        SYS_AddResponder(RecordMode, SYS_EV_DISPLAYMODE, 1);
        SYS_AddResponder(LogActivation, SYS_EV_ACTIVATE, 2);
    }

    void SetUp() override {
        g_modes.clear();
        m_device = new COpenGLDevice;
        m_device->m_pszName = kTitle;
    }

    // A window destroyed while it has the focus leaves the engine active.
    void TearDown() override {
        delete m_device;
        // Deleting the device must also clear the global pointer, or the next test would start
        // with a stale one.
        EXPECT_EQ(g_pOpenGLDevice, nullptr);
        SYS_SetActive(0);
    }

    unsigned long XWindow() { return XWindowOf(kTitle); }

    // Pumps until the window has the focus and the engine is active.
    void Activate() {
        SetForegroundWindow(m_device->m_pWnd->m_hWnd);
        // A failed ASSERT returns from this helper only; the calling test carries on with its next
        // statement.
        ASSERT_TRUE(PumpUntil([] { return SYS_IsActive() == 1; }));
    }

    void Deactivate() {
        // Moves the focus to the root window, so the device's window loses it without another
        // window being needed.
        FocusRoot();
        ASSERT_TRUE(PumpUntil([] { return SYS_IsActive() == 0; }));
    }

    int CurrentBits() {
        DEVMODEA mode = {};
        // The size has to be filled in before the call, which uses it to tell which version of the
        // structure it was given.
        mode.dmSize = sizeof(mode);
        EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode);
        return static_cast<int>(mode.dmBitsPerPel);
    }

    // Compares the client area as the X server reports it, independent of what the Win32 layer
    // believes. Frame and caption are not included.
    void ExpectClient(int x, int y, int width, int height) {
        ScreenBox box = GeometryOf(XWindow());
        EXPECT_EQ(box.x, x);
        EXPECT_EQ(box.y, y);
        EXPECT_EQ(box.width, width);
        EXPECT_EQ(box.height, height);
    }

    COpenGLDevice* m_device = nullptr;
};

TEST_F(Device, FullScreenGivesAContextOfTheScreenSize) {
    ASSERT_EQ(m_device->SetFullScreen(800, 600, 32, 16, nullptr), 1);
    EXPECT_TRUE(m_device->m_bFullScreen);
    EXPECT_TRUE(m_device->m_bReady);
    ASSERT_EQ(g_modes.size(), 1u);
    // Exactly one event must have come, carrying the four numbers in the order they were passed.
    EXPECT_EQ(g_modes[0], (std::vector<int32_t>{800, 600, 32, 16}));
    // Gives the X server and window manager time to apply the change before the geometry is read.
    PumpFor(100);
    ExpectClient(0, 0, 800, 600);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(m_device->m_pWnd->m_hWnd, GWL_STYLE)), GL_FULLSCREEN_STYLE);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 800);
    EXPECT_EQ(viewport[3], 600);
    GLint depthBits = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    // The driver may grant a deeper buffer than the 16 bits requested, so only the minimum is
    // checked.
    EXPECT_GE(depthBits, 16);
    EXPECT_GT(m_device->m_nMaxTextureSize, 0);
    EXPECT_GT(m_device->m_nMaxLights, 0);
    // A second set reuses the window and reports the bits asked for.
    ASSERT_EQ(m_device->SetFullScreen(800, 600, 16, 16, nullptr), 1);
    // back() is the newest event, the one of the second mode set.
    EXPECT_EQ(g_modes.back(), (std::vector<int32_t>{800, 600, 16, 16}));
    EXPECT_EQ(CurrentBits(), 16);
}

// The activation comes while the mode set shows the window, before the
// device is ready: nothing is restyled and the mode is not set again.
TEST_F(Device, FirstActivationComesWithTheFirstModeSet) {
    std::string log = MakeTempDir() + "/first.log";
    SYS_CreateLog(log.c_str());
    ASSERT_EQ(m_device->SetFullScreen(800, 600, 32, 16, nullptr), 1);
    EXPECT_EQ(SYS_IsActive(), 1);
    // Keeps pumping so that a late activation or a repeated mode set would still reach the log
    // before it is closed.
    PumpFor(300);
    SYS_CloseLog();
    EXPECT_FALSE(m_device->m_bRestylePending);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(m_device->m_pWnd->m_hWnd, GWL_STYLE)), GL_FULLSCREEN_STYLE);
    ExpectClient(0, 0, 800, 600);
    // Keeps only the lines about mode sets and activation and cuts each one after "]: ", so the
    // log prefix does not enter the comparison.
    std::vector<std::string> lines;
    for (const std::string& line : ReadLines(log))
        if (line.find("SetFullScreen") != std::string::npos || line.find("activat") != std::string::npos)
            lines.push_back(line.substr(line.find("]: ") + 3));
    // Comparing the complete list also proves absence: a second SetFullScreen line would make it
    // longer and fail.
    EXPECT_EQ(lines, (std::vector<std::string>{"COpenGLDevice::SetFullScreen( 800, 600, 32, 16 )",
                                               "WINMESSAGE: WM_ACTIVATEAPP = activating", "test: activate 1"}));
}

TEST_F(Device, ToggleGoesToTheDesktopDepthAndBackToTheRememberedOne) {
    // Starts at 16 bits, unlike the 32-bit desktop, so that the toggle has to change the depth in
    // both directions.
    ASSERT_EQ(m_device->SetFullScreen(800, 600, 16, 16, nullptr), 1);
    m_device->ToggleFullScreen();
    EXPECT_FALSE(m_device->m_bFullScreen);
    EXPECT_EQ(g_modes.back(), (std::vector<int32_t>{800, 600, 32, 16}));
    EXPECT_EQ(CurrentBits(), 32);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(m_device->m_pWnd->m_hWnd, GWL_STYLE)), GL_WINDOWED_STYLE);
    PumpFor(100);
    // Centred by its outer rectangle (frame 4, caption 19).
    RECT outer;
    GetWindowRect(m_device->m_pWnd->m_hWnd, &outer);
    // The outer width is 800 + 2 * 4 = 808, which gives -4; the client area then starts at -4 + 4
    // = 0.
    EXPECT_EQ(outer.left, (800 - 808) >> 1);
    // The outer height is 600 + 2 * 4 + 19 = 627, and -27 >> 1 rounds down to -14. Adding the
    // frame and caption gives the client top of 9 expected below.
    EXPECT_EQ(outer.top, (600 - 627) >> 1);
    ExpectClient(0, 9, 800, 600);
    m_device->ToggleFullScreen();
    EXPECT_TRUE(m_device->m_bFullScreen);
    // The 16 bits come from the first mode set, not from the desktop mode that was current in
    // between.
    EXPECT_EQ(g_modes.back(), (std::vector<int32_t>{800, 600, 16, 16}));
    PumpFor(100);
    ExpectClient(0, 0, 800, 600);
}

TEST_F(Device, WindowCannotBeResizedOrMaximized) {
    ASSERT_EQ(m_device->SetWindowed(640, 480, 16, 0, nullptr), 1);
    HWND window = m_device->m_pWnd->m_hWnd;
    PumpFor(100);
    // The maximum size is published to the window manager as the client size, without the frame.
    EXPECT_NE(Shell("xprop -id " + std::to_string(XWindow()) + " WM_NORMAL_HINTS").find("maximum size: 640 by 480"),
              std::string::npos);
    // Asks for another size from outside the program, the way a user's resize would arrive.
    Shell("xdotool windowsize " + std::to_string(XWindow()) + " 700 500");
    PumpFor(300);
    ScreenBox box = GeometryOf(XWindow());
    EXPECT_EQ(box.width, 640);
    EXPECT_EQ(box.height, 480);
    RECT before, after;
    GetWindowRect(window, &before);
    // Sends both forms of a maximize straight to the window procedure: the command, and the size
    // message that reports it as done. Both must return 0 without the window growing.
    for (MSG message : {MSG{window, WM_SYSCOMMAND, SC_MAXIMIZE, 0, 0, {}},
                        MSG{window, WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(800, 600), 0, {}}}) {
        EXPECT_EQ(DispatchMessageA(&message), 0);
    }
    PumpFor(100);
    GetWindowRect(window, &after);
    // Compares width and height rather than the rectangles, so a mere move would not fail the
    // test.
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);
    EXPECT_FALSE(GetWindowLongA(window, GWL_STYLE) & WS_MAXIMIZE);
}

TEST_F(Device, LeavingFullScreenRestoresTheDesktopAndComingBackTheMode) {
    std::string log = MakeTempDir() + "/activation.log";
    SYS_CreateLog(log.c_str());
    ASSERT_EQ(m_device->SetFullScreen(800, 600, 16, 16, nullptr), 1);
    // The mode set may already have activated the engine; the wait then ends at once and no second
    // activation is logged.
    Activate();
    Deactivate();
    HWND window = m_device->m_pWnd->m_hWnd;
    // Losing the focus gives the desktop its own depth back, while m_bFullScreen stays set as the
    // mark of the state to return to.
    EXPECT_EQ(CurrentBits(), 32);
    EXPECT_TRUE(GetWindowLongA(window, GWL_STYLE) & WS_MINIMIZE);
    EXPECT_TRUE(m_device->m_bFullScreen);
    FocusWindow(XWindow());
    // Being active is not enough: the restyle may still be pending, and style and depth are
    // checked right after this.
    ASSERT_TRUE(PumpUntil([&] { return SYS_IsActive() == 1 && !m_device->m_bRestylePending; }));
    EXPECT_EQ(CurrentBits(), 16);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)), GL_FULLSCREEN_STYLE);
    PumpFor(100);
    ExpectClient(0, 0, 800, 600);
    SYS_CloseLog();

    // The window procedure logs an activation before it calls SYS_SetActive but a deactivation
    // after it, so the responder's line comes second in one pair and first in the other.
    std::vector<std::string> expected = {
        "WINMESSAGE: WM_ACTIVATEAPP = activating",
        "test: activate 1",
        "test: activate 0",
        "WINMESSAGE: WM_ACTIVATEAPP = deactivating",
        "WINMESSAGE: WM_ACTIVATEAPP = activating",
        "test: activate 1",
    };
    std::vector<std::string> seen;
    for (const std::string& line : ReadLines(log))
        if (line.find("WM_ACTIVATEAPP") != std::string::npos || line.find("test: activate") != std::string::npos)
            seen.push_back(line.substr(line.find("]: ") + 3));
    EXPECT_EQ(seen, expected);
}

TEST_F(Device, WindowedDeactivationMinimizes) {
    ASSERT_EQ(m_device->SetWindowed(640, 480, 16, 0, nullptr), 1);
    Activate();
    Deactivate();
    EXPECT_TRUE(GetWindowLongA(m_device->m_pWnd->m_hWnd, GWL_STYLE) & WS_MINIMIZE);
    // Only the minimizing is expected in windowed mode; no restyle may be left waiting for the
    // next activation.
    EXPECT_FALSE(m_device->m_bRestylePending);
}

TEST_F(Device, ExtensionsMatchWholeNamesExactly) {
    ASSERT_EQ(m_device->SetFullScreen(800, 600, 32, 16, nullptr), 1);
    ASSERT_GT(m_device->m_nExtensions, 0u);
    EXPECT_TRUE(m_device->IsExtensionSupported("GL_ARB_multitexture"));
    EXPECT_TRUE(m_device->m_bMultitexture);
    EXPECT_NE(g_pfnActiveTextureARB, nullptr);
    // A prefix, a wrong case, a trailing space, an empty string and an unknown name: a plain
    // substring search would accept several of these.
    for (const char* name : {"GL_ARB_multi", "gl_arb_multitexture", "GL_ARB_multitexture ", "", "GL_NO_such"})
        EXPECT_FALSE(m_device->IsExtensionSupported(name)) << name;
    std::string listed = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    EXPECT_EQ(m_device->IsExtensionSupported("GL_EXT_texture_env_add"), m_device->m_bTexEnvAdd);
    // The space at the end of the search text keeps a longer name with the same beginning from
    // counting as a match.
    EXPECT_EQ(m_device->m_bTexEnvAdd, listed.find("GL_EXT_texture_env_add ") != std::string::npos);
}

// A driver that does not list the extension leaves the flag clear, although
// the entry points can be had.
TEST(DeviceExtensions, MultitextureNeedsTheListedExtension) {
    // This style starts the test binary afresh for the child instead of only forking, so no GL
    // state of the parent is carried over. The override is set in the child before the engine
    // starts and never reaches the parent's environment.
    testing::FLAGS_gtest_death_test_style = "threadsafe";
    EXPECT_EXIT(
        {
            setenv("MESA_EXTENSION_OVERRIDE", "-GL_ARB_multitexture", 1);
            EnsureEngine();
            COpenGLDevice device;
            device.m_pszName = "Override Test";
            int ready = device.SetFullScreen(800, 600, 32, 16, nullptr);
            exit(ready == 1 && !device.m_bMultitexture && g_pfnActiveTextureARB ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}

// A negative result drops the mode and 0 keeps it.
int32_t DropSixteen(DEVMODEA* mode) { return mode->dmBitsPerPel == 16 ? -1 : 0; }

TEST(DeviceModes, EnumerationFoldsModesThatDifferOnlyInRefreshRate) {
    EnsureEngine();
    // The second mode repeats the first and the fifth repeats the third, apart from the refresh
    // rate. The fifth is not next to its twin, so comparing neighbours alone would leave five
    // modes instead of four.
    const PLAT_MODE modes[] = {{800, 600, 32, 60}, {800, 600, 32, 75}, {640, 480, 32, 60},
                               {800, 600, 16, 60}, {640, 480, 32, 85}, {1024, 768, 16, 60}};
    PLAT_SetModeList(modes, 6);
    COpenGLDevice device;
    device.EnumModes();
    ASSERT_EQ(device.m_nModes, 4u);
    // The survivors keep the order in which they were first listed.
    const uint32_t expected[4][3] = {{800, 600, 32}, {640, 480, 32}, {800, 600, 16}, {1024, 768, 16}};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(device.m_pModes[i].dwWidth, expected[i][0]);
        EXPECT_EQ(device.m_pModes[i].dwHeight, expected[i][1]);
        EXPECT_EQ(device.m_pModes[i].dwBits, expected[i][2]);
    }
    device.m_pfnModeFilter = DropSixteen;
    device.EnumModes();
    // Two of the four folded modes have 16 bits. The second call must also replace the earlier
    // result, not add to it.
    EXPECT_EQ(device.m_nModes, 2u);
    // More modes than one block of the table holds.
    std::vector<PLAT_MODE> many;
    // Every width differs, so nothing folds; the last one is 320 + 599 = 919.
    for (DWORD i = 0; i < 600; i++) many.push_back({320 + i, 200, 32, 60});
    PLAT_SetModeList(many.data(), static_cast<int>(many.size()));
    device.EnumModes();
    EXPECT_EQ(device.m_nModes, 600u);
    EXPECT_EQ(device.m_pModes[599].dwWidth, 919u);
    // Takes the made-up list away again so that later tests in this process do not enumerate it.
    PLAT_SetModeList(nullptr, 0);
}

TEST(DeviceFrameRate, CountsFramesPerSecondOfTheFakeClock) {
    EnsureEngine();
    FakeClock clock(0);
    COpenGLDevice device;
    struct Step {
        uint32_t at;
        float expected;
    } steps[] = {
        {5000, 0.0f},               // first call: the time is stored, the rate is 0
        {5500, 0.0f},               // not a second yet
        {6000, 0.0f},               // exactly 1000 ms is not more than a second
        {6001, 3000.0f / 1001.0f},  // three frames counted since 5000
    };
    // The steps build on each other: the device keeps its start time and frame count between
    // calls, so they cannot be reordered or run alone.
    for (const Step& step : steps) {
        FakeClock::SetMilliseconds(step.at);
        EXPECT_FLOAT_EQ(device.UpdateFPS(), step.expected) << step.at;
    }
    // A frame every 20 ms: the update after 1020 ms has counted 51 frames.
    for (int frame = 1; frame <= 51; frame++) {
        // The rate is renewed only after more than 1000 ms. Frame 50 lands on exactly 1000 and
        // does not count; frame 51 at 1020 ms gives 51 * 1000 / 1020 = 50.
        FakeClock::SetMilliseconds(6001 + frame * 20);
        device.UpdateFPS();
    }
    EXPECT_FLOAT_EQ(device.m_fFPS, 50.0f);
}

// The close box ends the program through the orderly shutdown, exit code 0.
TEST(DeviceClose, CloseRequestQuits) {
    EnsureEngine();
    // Lives on the heap because the shutdown is expected to destroy it; the test itself never
    // deletes it.
    auto* device = new COpenGLDevice;
    device->m_pszName = "Close Test";
    ASSERT_EQ(device->SetFullScreen(800, 600, 32, 16, nullptr), 1);
    PumpFor(100);
    // Sent before the main loop starts, so the request is waiting when SYS_Run begins to handle
    // messages. It arrives as WM_CLOSE, which calls SYS_Quit.
    SendCloseRequest(XWindowOf("Close Test"));
    Outcome outcome = RunEngine([] { SYS_Run(); });
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.code, 0);
    // A null pointer here and no X window below show that the device was torn down, not just that
    // the process ended.
    EXPECT_EQ(g_pOpenGLDevice, nullptr);
    EXPECT_EQ(XWindowOf("Close Test"), 0u);
}

}  // namespace
