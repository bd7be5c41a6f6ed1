/*
 * Ties the rendering tests to OpenGL. Two link-time wrappers sit in front of the driver: one can
 * replace the reported texture limit, the other records a draw call's vertices before passing the
 * call on, and both keep their state in file-level globals that outlive a test. The suite set-up
 * points the file source at pictures generated by a script and opens the device; the set-up before
 * a test then gives it a full viewport cleared to black. After drawing, ReadScreen copies the back
 * buffer, flipped to top row first, and Near compares single pixels of it.
 */
#include "RenderTestSupport.h"

#include <cstdio>
#include <cstdlib>

#include "Commands.h"
#include "ImageTestSupport.h"
#include "TestSupport.h"
#include "files/Sys_File.h"
#include "system/System.h"

extern "C" void __real_glGetIntegerv(GLenum name, GLint* values);
extern "C" void __real_glDrawArrays(GLenum mode, GLint first, GLsizei count);

namespace {

// 0 lets the context's own limit through; a non-zero value replaces it, -1 included.
GLint g_reportedMaxTextureSize = 0;
std::vector<DrawCall> g_drawCalls;

std::string FixtureDirectory() {
    // Kept for the life of the process, so the script draws the pictures once, whichever caller
    // comes first.
    static std::string dir;
    if (!dir.empty()) return dir;
    dir = MakeTempDir();
    std::string script = std::string(VELV_RENDER_TEST_DIR) + "/fixtures.py";
    CommandOutput(CommandLine("/usr/bin/python3", {script, dir}));
    return dir;
}

}  // namespace

extern "C" void __wrap_glGetIntegerv(GLenum name, GLint* values) {
    __real_glGetIntegerv(name, values);
    if (name == GL_MAX_TEXTURE_SIZE && g_reportedMaxTextureSize) *values = g_reportedMaxTextureSize;
}

extern "C" void __wrap_glDrawArrays(GLenum mode, GLint first, GLsizei count) {
    DrawCall call{mode, first, count, {}};
    GLvoid* array = nullptr;
    glGetPointerv(GL_TEXTURE_COORD_ARRAY_POINTER, &array);
    if (array) {
        // The texture coordinates come first in a vertex of five floats, so their pointer is the
        // start of the array: first 4 skips 20 floats, count 4 copies 20.
        const float* vertices = static_cast<const float*>(array) + 5 * first;
        call.vertices.assign(vertices, vertices + 5 * count);
    }
    g_drawCalls.push_back(call);
    __real_glDrawArrays(mode, first, count);
}

ReportedMaxTextureSize::ReportedMaxTextureSize(GLint size) { g_reportedMaxTextureSize = size; }

ReportedMaxTextureSize::~ReportedMaxTextureSize() { g_reportedMaxTextureSize = 0; }

const std::vector<DrawCall>& DrawCalls() { return g_drawCalls; }

void ClearDrawCalls() { g_drawCalls.clear(); }

std::ostream& operator<<(std::ostream& out, const Colour& colour) {
    return out << "(" << colour.r << ", " << colour.g << ", " << colour.b << ")";
}

Colour Screen::At(int x, int y) const {
    const unsigned char* p = &rgb[3 * (static_cast<size_t>(y) * width + x)];
    return Colour{p[0], p[1], p[2]};
}

void Screen::SavePng(const std::string& path) const {
    std::string ppm = path + ".ppm";
    FILE* out = fopen(ppm.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    fprintf(out, "P6\n%d %d\n255\n", width, height);
    fwrite(rgb.data(), 1, rgb.size(), out);
    fclose(out);
    CommandOutput(CommandLine("convert", {ppm, path}) + " && rm " + ShellQuote(ppm));
}

Screen ReadScreen() {
    Screen screen;
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    screen.width = viewport[2];
    screen.height = viewport[3];
    std::vector<unsigned char> bottomUp(3 * static_cast<size_t>(screen.width) * screen.height);
    // Rows are packed without padding, as bottomUp is sized: at 3 bytes a pixel a width of 801
    // gives 2403 bytes, which the default alignment of 4 would pad to 2404.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, screen.width, screen.height, GL_RGB, GL_UNSIGNED_BYTE, bottomUp.data());
    screen.rgb.resize(bottomUp.size());
    const size_t row = 3 * static_cast<size_t>(screen.width);
    for (int y = 0; y < screen.height; y++)
        std::copy_n(&bottomUp[(screen.height - 1 - y) * row], row, &screen.rgb[y * row]);
    return screen;
}

testing::AssertionResult Near(const Colour& seen, const Colour& expected, int tolerance) {
    if (abs(seen.r - expected.r) <= tolerance && abs(seen.g - expected.g) <= tolerance &&
        abs(seen.b - expected.b) <= tolerance)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "colour " << seen << ", expected " << expected;
}

LogCapture::LogCapture() : m_path(MakeTempDir() + "/render.log") { SYS_CreateLog(m_path.c_str()); }

LogCapture::~LogCapture() { SYS_CloseLog(); }

std::vector<std::string> LogCapture::Lines(const std::string& part) const {
    std::vector<std::string> found;
    for (const std::string& line : ReadLines(m_path)) {
        // The search for part starts at the end of the time stamp, so digits in the stamp don't
        // match; a line without a stamp is skipped, and an empty part takes all the others.
        size_t text = line.find("]: ");
        if (text != std::string::npos && line.find(part, text) != std::string::npos)
            found.push_back(line.substr(text + 3));
    }
    return found;
}

COpenGLDevice* RenderTest::s_device = nullptr;

void RenderTest::SetUpTestSuite() {
    EnsureEngine();
    SYSFILE_ChangeDisk(SYSFILE_DISK_HOST, FixtureDirectory().c_str());
    s_device = new COpenGLDevice;
    s_device->m_pszName = "Render Test";
    ASSERT_EQ(s_device->SetFullScreen(800, 600, 32, 16, nullptr), 1);
}

void RenderTest::TearDownTestSuite() {
    delete s_device;
    s_device = nullptr;
}

void RenderTest::SetUp() {
    ASSERT_TRUE(s_device && s_device->m_bReady);
    glViewport(0, 0, s_device->m_nWidth, s_device->m_nHeight);
    Clear(0, 0, 0);
}

void RenderTest::Clear(float r, float g, float b) {
    glClearColor(r, g, b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

bool RenderTest::ToggleContext() {
    s_device->ToggleFullScreen();
    if (!s_device->m_bReady) return false;
    // The new context has default state, so viewport and clear colour are set again, with the size
    // the device has now.
    glViewport(0, 0, s_device->m_nWidth, s_device->m_nHeight);
    Clear(0, 0, 0);
    return true;
}

std::string RenderTest::Fixture(const std::string& name) { return FixtureDirectory() + "/" + name; }
