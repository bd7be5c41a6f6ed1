// CFont and the built-in font with a real context: batches and placement
// of the vertices, filtering, and the drawn text against a rendering of the
// baked atlas done here in software.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "RenderTestSupport.h"
#include "render/CFont.h"
#include "render/FontData.h"

namespace {

// Prints text with the built-in font and checks it at two levels: the vertices handed to OpenGL
// and the pixels that end up on the screen. Print captures the draw calls of one text, which
// Counts and VertexOf take apart for the batch and placement tests. For the pixel tests, Expected
// draws the same text in software from the baked glyph tables and SameText compares it with the
// screen read back. Each test gets a font of its own, created once the base fixture is set up.
const float kYellow[4] = {1.0f, 1.0f, 0.0f, 1.0f};

class Font : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        m_font = FONT_CreateBuiltIn();
    }
    // Deleting null does nothing, which lets a test delete the font itself and set m_font to null.
    void TearDown() override { delete m_font; }

    // The draw calls of one Print between Begin and End.
    std::vector<DrawCall> Print(const std::string& text, float x = 0.25f, float y = 0.125f, int options = 0) {
        m_font->Begin();
        // Drops any calls Begin made; the copy below is likewise taken before End can add some.
        // The default position is pixel (200, 75) on 800 x 600.
        ClearDrawCalls();
        m_font->Print(x, y, kYellow, text.c_str(), options);
        std::vector<DrawCall> calls = DrawCalls();
        m_font->End();
        return calls;
    }

    CFont* m_font = nullptr;
};

// Vertex i of a call: s, t, x, y.
struct Vertex {
    float s, t, x, y;
};
Vertex VertexOf(const DrawCall& call, int i) {
    // A vertex takes five floats, the last being z, which is left out here. Vertex 7 starts at
    // float 35.
    const float* v = &call.vertices[5 * i];
    return Vertex{v[0], v[1], v[2], v[3]};
}

// Also checks that each call draws triangles from vertex 0, so the tests that use it need only
// compare the counts.
std::vector<GLsizei> Counts(const std::vector<DrawCall>& calls) {
    std::vector<GLsizei> counts;
    for (const DrawCall& call : calls) {
        EXPECT_EQ(call.mode, static_cast<GLenum>(GL_TRIANGLES));
        EXPECT_EQ(call.first, 0);
        counts.push_back(call.count);
    }
    return counts;
}

// What the text must look like over black: every screen pixel whose centre
// lies in a character's quad takes the nearest atlas texel's coverage as the
// alpha of yellow, blended in drawing order.
Screen Expected(const std::string& text, float penX, float penY, int width, int height) {
    // Blue has no plane of its own, because yellow over black leaves it at 0.
    std::vector<float> red(static_cast<size_t>(width) * height), green(red.size());
    const float lineStart = penX;
    // Taken as unsigned, so that Latin-1 letters index the glyph table at 128 to 255 and not below
    // 0.
    for (unsigned char code : text) {
        if (code == '\n') {
            penX = lineStart;
            penY += g_nFontLineHeight;
            continue;
        }
        // Other control characters, the tab among them, neither draw nor move the pen.
        if (code < 32) continue;
        const FONT_GLYPHDATA& glyph = g_aFontGlyphs[code];
        const float x0 = penX + glyph.nLeft, y0 = penY - glyph.nTop + g_nFontBaseline;
        // Starts at the first row whose centre is not above the quad and stops before a centre on
        // its lower edge. For y0 = 12.498 that is ceil(11.998) = 12, with its centre at 12.5.
        // Columns follow the same rule, so quads that touch never share a pixel.
        for (int y = static_cast<int>(std::ceil(y0 - 0.5f)); y + 0.5f < y0 + glyph.nHeight; y++)
            for (int x = static_cast<int>(std::ceil(x0 - 0.5f)); x + 0.5f < x0 + glyph.nWidth; x++) {
                // The distance from the quad's corner to the pixel's centre, rounded down, is the
                // texel. With x0 = 12.52 the first column is 13 and 13.5 - 12.52 = 0.98 gives
                // texel 0.
                const int u = static_cast<int>(std::floor(x + 0.5f - x0)),
                          v = static_cast<int>(std::floor(y + 0.5f - y0));
                const float alpha = g_abyFontAtlas[(glyph.wY + v) * g_nFontAtlasWidth + glyph.wX + u] / 255.0f;
                if (alpha <= 0 || x < 0 || y < 0 || x >= width || y >= height) continue;
                const size_t at = static_cast<size_t>(y) * width + x;
                // Where quads overlap, the later character goes over the earlier: a coverage of
                // 0.5 on 0.5 gives 0.5 + 0.5 * 0.5 = 0.75.
                red[at] = alpha + red[at] * (1 - alpha);
                green[at] = alpha + green[at] * (1 - alpha);
            }
        penX += glyph.nAdvance;
    }
    Screen screen;
    screen.width = width;
    screen.height = height;
    screen.rgb.resize(3 * red.size());
    // The third byte of each pixel keeps the 0 that resize gave it.
    for (size_t i = 0; i < red.size(); i++) {
        screen.rgb[3 * i] = static_cast<unsigned char>(std::lround(red[i] * 255));
        screen.rgb[3 * i + 1] = static_cast<unsigned char>(std::lround(green[i] * 255));
    }
    return screen;
}

// Pixels that differ by more than the tolerance, and how many are lit.
testing::AssertionResult SameText(const Screen& seen, const Screen& expected) {
    int differing = 0, lit = 0;
    std::string first;
    for (int y = 0; y < expected.height; y++)
        for (int x = 0; x < expected.width; x++) {
            Colour want = expected.At(x, y), got = seen.At(x, y);
            lit += want.r > 0;
            if (abs(want.r - got.r) <= 3 && abs(want.g - got.g) <= 3 && abs(want.b - got.b) <= 3) continue;
            if (differing++ == 0)
                first = "first at (" + std::to_string(x) + ", " + std::to_string(y) + "): " + std::to_string(got.r) +
                        "," + std::to_string(got.g) + "," + std::to_string(got.b) + " instead of " +
                        std::to_string(want.r) + "," + std::to_string(want.g);
        }
    // Two black screens would agree without proving anything, so an expectation with no lit pixel
    // is a failure.
    if (lit == 0) return testing::AssertionFailure() << "nothing to compare";
    if (differing == 0) return testing::AssertionSuccess() << lit << " lit pixels";
    return testing::AssertionFailure() << differing << " pixels differ of " << lit << " lit, " << first;
}

// A character is six vertices, so a full batch counts 360. The line feed neither takes a place nor
// ends a batch: 30 and 31 letters around it give 360 and 6. Exactly 120 characters leave no empty
// third call, and text without drawable characters makes no call.
TEST_F(Font, BatchesUpToSixtyCharacters) {
    const struct {
        std::string text;
        std::vector<GLsizei> counts;
    } cases[] = {
        {"AB", {12}},
        {std::string(60, 'x'), {360}},
        {std::string(61, 'x'), {360, 6}},
        {std::string(120, 'x'), {360, 360}},
        {std::string(30, 'x') + "\n" + std::string(31, 'y'), {360, 6}},
        {"", {}},
        {"\t\x01\x1f\n", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.text.size()) + " characters");
        EXPECT_EQ(Counts(Print(c.text)), c.counts);
    }
}

TEST_F(Font, PlacesQuadsFromThePen) {
    const float penX = 200, penY = 75;  // (0.25, 0.125) of 800 x 600
    const CFONT_GLYPH& a = m_font->m_pGlyphs[int{'A'}];
    const CFONT_GLYPH& b = m_font->m_pGlyphs[int{'B'}];
    std::vector<DrawCall> calls = Print("AB");
    ASSERT_EQ(calls.size(), 1u);
    // Each quad as two triangles: bottom left, top left, bottom right, then
    // top right, bottom right, top left.
    const float* rect = m_font->m_aTexCoords['A' - 32];
    const float ax0 = penX + a.nOffsetX, ay0 = penY - a.nOffsetY + m_font->m_nBaseline;
    // The font's glyph sizes are one less than the quad's, hence the + 1 on both sides.
    const float ax1 = ax0 + a.nWidth + 1, ay1 = ay0 + a.nHeight + 1;
    // A texture rectangle holds left, top, right and bottom in that order, so the bottom left
    // corner takes entries 0 and 3.
    const Vertex quad[6] = {{rect[0], rect[3], ax0, ay1}, {rect[0], rect[1], ax0, ay0}, {rect[2], rect[3], ax1, ay1},
                            {rect[2], rect[1], ax1, ay0}, {rect[2], rect[3], ax1, ay1}, {rect[0], rect[1], ax0, ay0}};
    for (int i = 0; i < 6; i++) {
        Vertex v = VertexOf(calls[0], i);
        EXPECT_FLOAT_EQ(v.s, quad[i].s) << i;
        EXPECT_FLOAT_EQ(v.t, quad[i].t) << i;
        EXPECT_FLOAT_EQ(v.x, quad[i].x) << i;
        EXPECT_FLOAT_EQ(v.y, quad[i].y) << i;
        EXPECT_EQ(calls[0].vertices[5 * i + 4], 0.0f);
    }
    // Vertex 7 is the top left corner of the second quad, after the six vertices of the first.
    EXPECT_FLOAT_EQ(VertexOf(calls[0], 7).x, penX + a.nAdvance + b.nOffsetX);

    // A tab neither draws nor moves the pen; a line feed goes back to the
    // line start, one line lower.
    EXPECT_EQ(Print("A\tB")[0].vertices, calls[0].vertices);
    std::vector<DrawCall> lines = Print("A\nB");
    // Both letters must be in one call of 12 vertices before vertex 7 can be read from it.
    ASSERT_EQ(Counts(lines), std::vector<GLsizei>{12});
    Vertex secondTop = VertexOf(lines[0], 7);
    EXPECT_FLOAT_EQ(secondTop.x, penX + b.nOffsetX);
    EXPECT_FLOAT_EQ(secondTop.y, penY + m_font->m_nLineHeight - b.nOffsetY + m_font->m_nBaseline);
}

// These codes are negative where char is signed, so Print has to index by the unsigned value.
// Texture coordinates times the atlas size must give the baked texel position exactly, without an
// inset.
TEST_F(Font, HighCodesUseTheirOwnGlyphs) {
    for (unsigned code : {0x80u, 0xA9u, 0xE9u, 0xFFu}) {
        std::vector<DrawCall> calls = Print(std::string(1, static_cast<char>(code)));
        ASSERT_EQ(Counts(calls), std::vector<GLsizei>{6}) << code;
        const FONT_GLYPHDATA& baked = g_aFontGlyphs[code];
        Vertex topLeft = VertexOf(calls[0], 1), bottomRight = VertexOf(calls[0], 2);
        EXPECT_FLOAT_EQ(topLeft.s * g_nFontAtlasWidth, baked.wX) << code;
        EXPECT_FLOAT_EQ(topLeft.t * g_nFontAtlasHeight, baked.wY) << code;
        EXPECT_FLOAT_EQ(bottomRight.x - topLeft.x, baked.nWidth) << code;
        EXPECT_FLOAT_EQ(bottomRight.y - topLeft.y, baked.nHeight) << code;
        EXPECT_FLOAT_EQ(topLeft.y, 75 - baked.nTop + g_nFontBaseline) << code;
    }
}

TEST_F(Font, LinearFilteringStaysUntilAskedOff) {
    auto filters = [&] {
        glBindTexture(GL_TEXTURE_2D, m_font->m_nTexID);
        GLint mag = 0, min = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &mag);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
        return std::vector<GLint>{mag, min};
    };
    const std::vector<GLint> linear{GL_LINEAR, GL_LINEAR}, nearest{GL_NEAREST, GL_NEAREST};
    EXPECT_EQ(filters(), nearest);
    Print("A", 0.25f, 0.125f, CFONT_LINEAR);
    EXPECT_EQ(filters(), linear);
    Print("A", 0.25f, 0.125f, 1);
    EXPECT_EQ(filters(), nearest);
    Print("A", 0.25f, 0.125f, 4 | 2);
    Print("", 0.25f, 0.125f, 4);
    EXPECT_EQ(filters(), linear);
    // An empty text draws nothing, yet its options still set the filter.
    Print("", 0.25f, 0.125f, 0);
    EXPECT_EQ(filters(), nearest);
}

// The frame-rate line where the program flow prints it, and Latin-1 letters
// at whole pixels; the first is also saved for a look (font-screenshot.png
// in the build's tests/render, wherever the test is started).
TEST_F(Font, DrawsTheBakedGlyphs) {
    const struct {
        std::string text;
        float x, y;
        const char* screenshot;
    } cases[] = {
        {"FPS = 60.000 0 0 0", 0.01565f, 0.02083f, VELV_FONT_SCREENSHOT},
        {"\xC0\xC9\xD6\xDF \xE0\xE9\xF6\xFF \xA9\xB5\xBF\n\xA1\xA3\xA7\xAB\xBB", 0.25f, 0.125f, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Expected blends onto black, so the screen has to start black as well.
        Clear(0, 0, 0);
        Print(c.text, c.x, c.y);
        Screen screen = ReadScreen();
        EXPECT_TRUE(SameText(screen, Expected(c.text, 800 * c.x, 600 * c.y, 800, 600)));
        if (c.screenshot) screen.SavePng(c.screenshot);
    }
}

TEST_F(Font, TextSurvivesNewContexts) {
    // The same font object prints in both rounds, so its texture has to be usable again after each
    // change of context.
    const std::string text = "FPS = 60.000 0 0 0";
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round == 0 ? "windowed" : "full screen");
        ASSERT_TRUE(ToggleContext());
        Print(text);
        EXPECT_TRUE(SameText(ReadScreen(), Expected(text, 200, 75, 800, 600)));
    }
    EXPECT_TRUE(s_device->m_bFullScreen);
}

TEST_F(Font, DestructorReleasesEverything) {
    CFont* second = FONT_CreateBuiltIn();
    ASSERT_NE(g_pFontList, nullptr);
    EXPECT_NE(g_pFontList->Find(second), nullptr);
    // Taken before the delete, since the object can't be asked for its texture afterwards.
    GLuint name = second->m_nTexID;
    EXPECT_TRUE(glIsTexture(name));
    delete second;
    EXPECT_FALSE(glIsTexture(name));
    ASSERT_NE(g_pFontList, nullptr);
    // Only the fixture's font is left in the list; deleting that one too must bring the list
    // pointer back to null.
    EXPECT_EQ(g_pFontList->GetFirst()->pData, m_font);
    EXPECT_EQ(g_pFontList->GetFirst()->pNext, nullptr);
    delete m_font;
    m_font = nullptr;
    EXPECT_EQ(g_pFontList, nullptr);
}

}  // namespace
