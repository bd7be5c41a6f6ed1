// The program on a 1024 x 768 Xvfb screen: its 800 x 600 full screen is
// refused where the screen has no such mode, and granted where the test adds
// one; either way the screen is back at the desktop mode when it ends.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "AssetColours.h"
#include "ProgramRunner.h"
#include "TestSupport.h"
#include "WindowTest.h"

// Last: Xlib's macros would clash with the headers above.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace {

const char kTitle[] = "::Velvanor:: by Kendrava 2002";
const char kDesktop[] = "1024x768\n";

std::string ScreenSize() { return Shell("xdpyinfo | grep dimensions | tr -s ' ' | cut -d' ' -f3"); }

// The picture a box of the screen shows, as ShownPicture does for the whole.
std::string PictureIn(const ScreenBox& box) {
    std::vector<unsigned char> pixels = ScreenPixels(box.x, box.y, box.width, box.height);
    if (pixels.empty()) return "";
    double sum[3] = {0, 0, 0};
    for (size_t i = 0; i < pixels.size(); i++) sum[i % 3] += pixels[i];
    double count = static_cast<double>(pixels.size() / 3);
    VELV_ASSET_MATCH match = VELV_MatchAssetColour(sum[0] / count, sum[1] / count, sum[2] / count);
    return match.dDistance < 12.0 ? match.pszName : "";
}

// An archive beside a copy of nothing but the pictures and the soundtrack:
// the closing logo is missing, which the show finds after the mode is set.
void WriteArchiveWithoutLogo(const std::string& folder) {
    std::vector<std::string> arguments{
        "create", "-m0", "-P", "-C", VELV_ASSET_DIR, folder + "/velv.rar", "velv.jpg", "from orlesk.mp3"};
    for (int n = 1; n <= 32; n++) arguments.push_back(std::to_string(n) + ".jpg");
    Shell(CommandLine(VELVPACK_PROGRAM, arguments));
}

}  // namespace

TEST(RefusedMode, TheShowGoesOnInACentredWindowAndTheDesktopStays) {
    ASSERT_EQ(ScreenSize(), kDesktop);
    std::string folder = MakeTempDir();
    ProgramRunner program(VELVANOR_PROGRAM, folder);
    program.Start({});
    ASSERT_TRUE(WaitFor([&] { return XWindowOf(kTitle) != 0 || !program.Running(); }, 30000))
        << program.StandardError();
    EXPECT_NE(program.StandardError().find("The Requested Fullscreen Mode Is Not Supported By\nYour Video Card. "
                                           "Use Windowed Mode Instead?"),
              std::string::npos);
    ScreenBox window = GeometryOf(XWindowOf(kTitle));
    EXPECT_EQ(window.width, 800);
    EXPECT_EQ(window.height, 600);
    // Centred, give or take the frame around the client area.
    EXPECT_NEAR(window.x + window.width / 2, 512, 16);
    EXPECT_NEAR(window.y + window.height / 2, 384, 32);
    EXPECT_TRUE(WaitFor([&] { return PictureIn(window) == "2.jpg"; }, 30000)) << "the window shows no show";
    EXPECT_EQ(ScreenSize(), kDesktop);
    TypeKey("Escape");
    EXPECT_EQ(program.Wait(10000), 0) << program.StandardError();
    EXPECT_EQ(ScreenSize(), kDesktop);
}

namespace {

// Adds an 800 x 600 mode to the screen for the test's lifetime: the X
// server keeps a mode only while the connection that made it stays open.
class AddedMode : public testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        m_display = XOpenDisplay(nullptr);
        ASSERT_NE(m_display, nullptr);
        Window root = DefaultRootWindow(m_display);
        XRRScreenResources* resources = XRRGetScreenResources(m_display, root);
        ASSERT_GT(resources->noutput, 0);
        m_output = resources->outputs[0];
        XRRFreeScreenResources(resources);
        XRRModeInfo info;
        memset(&info, 0, sizeof(info));
        char name[] = "800x600";
        info.width = 800;
        info.height = 600;
        info.dotClock = 40000000;
        info.hSyncStart = 840;
        info.hSyncEnd = 968;
        info.hTotal = 1056;
        info.vSyncStart = 601;
        info.vSyncEnd = 605;
        info.vTotal = 628;
        info.name = name;
        info.nameLength = static_cast<unsigned int>(strlen(name));
        m_mode = XRRCreateMode(m_display, root, &info);
        XRRAddOutputMode(m_display, m_output, m_mode);
        XSync(m_display, False);
    }

    void TearDown() override {
        if (!m_display) return;
        XRRDeleteOutputMode(m_display, m_output, m_mode);
        XRRDestroyMode(m_display, m_mode);
        XCloseDisplay(m_display);
    }

    Display* m_display = nullptr;
    RROutput m_output = 0;
    RRMode m_mode = 0;
};

}  // namespace

TEST_P(AddedMode, FullScreenSetsTheModeAndTheEndRestoresTheDesktop) {
    std::string ending = GetParam();
    std::string folder = MakeTempDir();
    if (ending == "FatalError") WriteArchiveWithoutLogo(folder);
    std::string program = VELVANOR_PROGRAM;
    if (ending == "FatalError") {
        Shell(CommandLine("cp", {program, folder + "/velvanor"}));
        program = folder + "/velvanor";
    }
    ProgramRunner runner(program, folder);
    runner.Start({});
    EXPECT_TRUE(WaitFor([&] { return ScreenSize() == "800x600\n"; }, 30000)) << "the mode never changed";
    if (ending == "Escape") {
        ASSERT_TRUE(WaitFor([&] { return ShownPicture() == "2.jpg"; }, 30000)) << runner.StandardError();
        TypeKey("Escape");
        EXPECT_EQ(runner.Wait(10000), 0) << runner.StandardError();
    } else {
        EXPECT_EQ(runner.Wait(30000), 1) << runner.StandardError();
        EXPECT_NE(runner.StandardError().find("Error occured!: SYS_FILEPACK::Open(kdv.jpg)"), std::string::npos)
            << runner.StandardError();
    }
    EXPECT_EQ(ScreenSize(), kDesktop);
}

INSTANTIATE_TEST_SUITE_P(Endings, AddedMode, testing::Values("Escape", "FatalError"));
