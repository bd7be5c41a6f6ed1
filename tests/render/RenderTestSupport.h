// Helpers for the rendering tests: one OpenGL device for the whole program
// on its 800 x 600 Xvfb screen, the pictures of fixtures.py, reading the
// screen back, the log, and two seams on OpenGL calls (the test programs
// link with --wrap for glGetIntegerv and glDrawArrays).
#pragma once

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display/COpenGLDevice.h"

// GL_MAX_TEXTURE_SIZE as the context reports it while it lives.
class ReportedMaxTextureSize {
public:
    explicit ReportedMaxTextureSize(GLint size);
    ~ReportedMaxTextureSize();
    ReportedMaxTextureSize(const ReportedMaxTextureSize&) = delete;
    ReportedMaxTextureSize& operator=(const ReportedMaxTextureSize&) = delete;
};

// One glDrawArrays call with the vertices it drew (s, t, x, y, z each),
// taken from the interleaved array in use.
struct DrawCall {
    GLenum mode;
    GLint first;
    GLsizei count;
    std::vector<float> vertices;
};
// Calls since the last ClearDrawCalls.
const std::vector<DrawCall>& DrawCalls();
void ClearDrawCalls();

struct Colour {
    int r, g, b;
};
std::ostream& operator<<(std::ostream& out, const Colour& colour);

// The back buffer, top row first.
struct Screen {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    Colour At(int x, int y) const;
    void SavePng(const std::string& path) const;
};
Screen ReadScreen();

// Whether every channel is within tolerance of the expected colour.
testing::AssertionResult Near(const Colour& seen, const Colour& expected, int tolerance = 12);

// The log written while it lives.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    // The texts of the lines (time stamps cut off) that contain part.
    std::vector<std::string> Lines(const std::string& part) const;

private:
    std::string m_path;
};

// The device in full screen at 800 x 600 for every test of the program; the
// host disk is the file source, in the fixture directory.
class RenderTest : public testing::Test {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    // Clears the screen to the colour and resets the viewport.
    void SetUp() override;
    static void Clear(float r, float g, float b);
    // Alt+Enter: a new rendering context, cleared to black; whether the
    // device is ready.
    static bool ToggleContext();
    static std::string Fixture(const std::string& name);

    static COpenGLDevice* s_device;
};
