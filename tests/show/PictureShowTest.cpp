// The picture show against a controllable stream position, drawn into a
// real context and read back: which picture each time window shows.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AssetColours.h"
#include "TestSupport.h"
#include "display/COpenGLDevice.h"
#include "files/Sys_File.h"
#include "show/CPartMananger.h"
#include "show/CPictureShow.h"
#include "system/System.h"

namespace {

uint32_t g_dwPosition = 0;
uint32_t ControlledPosition() { return g_dwPosition; }

const float kMagenta[4] = {1.0f, 0.0f, 1.0f, 1.0f};

class PictureShow : public testing::Test {
protected:
    static void SetUpTestSuite() {
        EnsureEngine();
        ScopedEnv answer("VELVANOR_MESSAGEBOX", "yes");
        SYSFILE_ChangeDisk(SYSFILE_DISK_HOST, (std::string(getenv("VELV_BINARY_DIR")) + "/assets").c_str());
        s_pDevice = new COpenGLDevice;
        s_pDevice->m_pszName = "picture show test";
        ASSERT_TRUE(s_pDevice->SetFullScreen(800, 600, 32, 16, nullptr));
        glViewport(0, 0, 800, 600);
        s_pShow = new CPictureShow;
        s_pShow->m_pfnPosition = ControlledPosition;
    }
    static void TearDownTestSuite() {
        delete s_pShow;
        SYS_Shutdown();
    }

    // Clears to magenta, renders at the position and returns the picture
    // whose colour covers the screen ("" when the screen stays magenta).
    static std::string ShownAt(uint32_t position) {
        g_dwPosition = position;
        glClearColor(kMagenta[0], kMagenta[1], kMagenta[2], kMagenta[3]);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        s_pShow->Render(12345, 1.0f);
        std::vector<unsigned char> pixels(800 * 600 * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, 800, 600, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        double sum[3] = {0, 0, 0};
        for (size_t i = 0; i < pixels.size(); i++) sum[i % 3] += pixels[i];
        const double count = 800.0 * 600.0;
        double r = sum[0] / count, g = sum[1] / count, b = sum[2] / count;
        if (r > 250 && g < 5 && b > 250) return "";
        VELV_ASSET_MATCH match = VELV_MatchAssetColour(r, g, b);
        EXPECT_LT(match.dDistance, 10.0) << "at position " << position;
        return match.pszName;
    }

    static COpenGLDevice* s_pDevice;
    static CPictureShow* s_pShow;
};

COpenGLDevice* PictureShow::s_pDevice = nullptr;
CPictureShow* PictureShow::s_pShow = nullptr;

struct Moment {
    uint32_t position;  // bytes of the stream
    const char* picture;
};

uint32_t At(double seconds) { return static_cast<uint32_t>(seconds * 176400.0 + 0.5); }

}  // namespace

TEST_F(PictureShow, EachMomentShowsThePictureOfItsWindow) {
    const Moment moments[] = {
        {0, "2.jpg"},
        {At(1.0), "2.jpg"},
        {At(2.0), "3.jpg"},
        {At(10.355), "7.jpg"},  // windows 5 and 6 both hold; 7 is drawn last
        {At(15.6), "1.jpg"},
        {At(50.0), "19.jpg"},
        {At(67.0), "32.jpg"},
        {At(70.0), "25.jpg"},
        {At(90.0), "31.jpg"},
        {At(100.0), "kdv.jpg"},
        {16498516, ""},  // exactly the 32-bit bound 93.529: neither window holds
        {16498517, "kdv.jpg"},
    };
    for (const Moment& moment : moments) EXPECT_EQ(ShownAt(moment.position), moment.picture) << moment.position;
}

TEST_F(PictureShow, ABoundComparedAsFloatOrDoubleDecidesTheFrame) {
    // At this position the show time is exactly the float nearest 36.219,
    // which lies above 36.219: window 15's 32-bit upper bound no longer
    // holds, window 16's 64-bit lower bound already does.
    const uint32_t position = 6389032;
    ASSERT_EQ(static_cast<float>(position) * (1.0f / 176400.0f), 36.219f);
    EXPECT_EQ(ShownAt(position), "16.jpg");
    EXPECT_EQ(ShownAt(position - 1), "15.jpg");
}

TEST_F(PictureShow, TheFirstFrameAfterAResetClearsToOpaqueBlackOnce) {
    auto clearColour = [] {
        GLfloat colour[4];
        glGetFloatv(GL_COLOR_CLEAR_VALUE, colour);
        return std::vector<float>(colour, colour + 4);
    };
    s_pShow->Reset();
    ShownAt(0);
    EXPECT_EQ(clearColour(), (std::vector<float>{0, 0, 0, 1}));
    ShownAt(0);
    EXPECT_EQ(clearColour(), (std::vector<float>{1, 0, 1, 1}));
    s_pShow->Reset();
    ShownAt(0);
    EXPECT_EQ(clearColour(), (std::vector<float>{0, 0, 0, 1}));
}

TEST_F(PictureShow, ThePartIsDrawnUntilItsIntervalEnds) {
    CPartMananger manager;
    manager.AddPart(s_pShow, SHOW_START_POSITION, SHOW_END_POSITION, 0);
    g_dwPosition = At(120.0);
    glClearColor(kMagenta[0], kMagenta[1], kMagenta[2], kMagenta[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    manager.RenderParts(SHOW_END_POSITION, 1.0f);
    unsigned char pixel[3];
    glReadPixels(400, 300, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, pixel);
    EXPECT_EQ(pixel[0] * 65536 + pixel[1] * 256 + pixel[2], 0xFF00FF);
    manager.RenderParts(SHOW_END_POSITION - 1, 1.0f);
    glReadPixels(400, 300, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, pixel);
    EXPECT_NE(pixel[0] * 65536 + pixel[1] * 256 + pixel[2], 0xFF00FF);
}
