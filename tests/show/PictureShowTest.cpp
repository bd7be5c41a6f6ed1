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
        SYSFILE_ChangeDisk(SYSFILE_DISK_HOST, VELV_ASSET_DIR);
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

// The time table as the show must have it, typed here on purpose and not
// taken from the show's own table: a changed picture, bound or kind of
// comparison there fails against it.
struct TimeBound {
    char kind;  // 0: none, 'f': compared as the float nearest the value, 'd': as the double
    float single;
    double value;
};

#define NONE \
    { 0, 0.0f, 0.0 }
#define FLT(value) \
    { 'f', value##f, value }
#define DBL(value) \
    { 'd', value##f, value }

struct TimeWindow {
    const char* picture;
    TimeBound lower, upper;
};

const TimeWindow kTimeTable[] = {
    {"2.jpg", NONE, DBL(1.775)},          {"3.jpg", FLT(1.775), FLT(3.501)},    {"4.jpg", FLT(3.501), FLT(5.21)},
    {"5.jpg", FLT(5.21), DBL(6.914)},     {"6.jpg", FLT(6.914), DBL(10.358)},   {"7.jpg", FLT(10.35), DBL(13.778)},
    {"8.jpg", DBL(13.778), DBL(15.501)},  {"1.jpg", DBL(15.501), DBL(17.213)},  {"9.jpg", DBL(17.213), DBL(18.927)},
    {"10.jpg", DBL(18.927), DBL(20.641)}, {"11.jpg", DBL(20.641), DBL(23.612)}, {"12.jpg", DBL(23.612), DBL(25.907)},
    {"13.jpg", DBL(25.907), DBL(28.297)}, {"14.jpg", DBL(28.297), DBL(32.718)}, {"15.jpg", DBL(32.718), FLT(36.219)},
    {"16.jpg", DBL(36.219), FLT(39.761)}, {"17.jpg", DBL(39.761), FLT(43.467)}, {"18.jpg", DBL(43.467), FLT(46.811)},
    {"19.jpg", DBL(46.811), FLT(53.33)},  {"20.jpg", DBL(53.33), FLT(55.935)},  {"21.jpg", DBL(55.935), FLT(58.53)},
    {"22.jpg", DBL(58.53), FLT(61.049)},  {"23.jpg", DBL(61.049), FLT(63.633)}, {"24.jpg", DBL(63.633), FLT(66.282)},
    {"32.jpg", DBL(66.282), FLT(68.816)}, {"25.jpg", DBL(68.816), FLT(71.389)}, {"26.jpg", DBL(71.389), FLT(73.979)},
    {"27.jpg", DBL(73.979), FLT(76.61)},  {"28.jpg", DBL(76.61), FLT(78.804)},  {"29.jpg", DBL(78.804), FLT(81.104)},
    {"30.jpg", DBL(81.104), FLT(86.758)}, {"31.jpg", DBL(86.758), FLT(93.529)}, {"kdv.jpg", FLT(93.529), NONE},
};

float ShowTime(uint32_t position) { return static_cast<float>(position) * (1.0f / 176400.0f); }

// -1, 0 or 1 as the show time at the position lies below, at or above the bound.
int Against(uint32_t position, const TimeBound& bound) {
    const float t = ShowTime(position);
    if (bound.kind == 'f') return (t > bound.single) - (t < bound.single);
    return (static_cast<double>(t) > bound.value) - (static_cast<double>(t) < bound.value);
}

// The picture on top at a position by the typed table: the last window
// that holds; "" when none does.
std::string ExpectedAt(uint32_t position) {
    std::string shown;
    for (const TimeWindow& w : kTimeTable)
        if ((!w.lower.kind || Against(position, w.lower) > 0) && (!w.upper.kind || Against(position, w.upper) < 0))
            shown = w.picture;
    return shown;
}

// The first position whose show time is not below the bound (side 0) or is
// above it (side 1): where a window's upper or lower bound stops or starts to hold.
uint32_t FirstPosition(const TimeBound& bound, int side) {
    uint32_t low = 0, high = 1u << 24;
    while (low < high) {
        const uint32_t middle = low + (high - low) / 2;
        if (Against(middle, bound) >= side)
            high = middle;
        else
            low = middle + 1;
    }
    return high;
}

}  // namespace

TEST_F(PictureShow, EachMomentShowsThePictureOfItsWindow) {
    const Moment moments[] =
        {
            {0, "2.jpg"},          {At(1.0), "2.jpg"},   {At(2.0), "3.jpg"},
            {At(10.355), "7.jpg"},  // windows 5 and 6 both hold; 7 is drawn last
            {At(15.6), "1.jpg"},   {At(50.0), "19.jpg"}, {At(67.0), "32.jpg"},
            {At(70.0), "25.jpg"},  {At(90.0), "31.jpg"}, {At(100.0), "kdv.jpg"},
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

// Every window of the table: its middle shows its picture, and on both sides
// of each bound, where the comparison as float or as double turns, the screen
// shows what the table says.
TEST_F(PictureShow, EveryWindowShowsItsPictureBetweenItsBounds) {
    for (const TimeWindow& w : kTimeTable) {
        SCOPED_TRACE(w.picture);
        const double from = w.lower.kind ? w.lower.value : 0.0;
        const double to = w.upper.kind ? w.upper.value : from + 2.0;
        EXPECT_EQ(ShownAt(At((from + to) / 2)), w.picture);
        std::vector<uint32_t> turns;
        if (w.lower.kind) turns.push_back(FirstPosition(w.lower, 1));
        if (w.upper.kind) turns.push_back(FirstPosition(w.upper, 0));
        for (uint32_t turn : turns)
            for (uint32_t position : {turn - 1, turn}) EXPECT_EQ(ShownAt(position), ExpectedAt(position)) << position;
    }
}
