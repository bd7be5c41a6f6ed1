/*
 * Draws text by turning each character into two textured triangles in a vertex buffer, which goes
 * to OpenGL in batches. Begin sets up the projection and binds the font's texture, Print relies on
 * both, and End closes the 2D state, so the calls belong in that order. The global font list lets
 * OnFontDisplayMode rebuild textures for a new rendering context from the images the fonts keep in
 * memory.
 */
#include "render/CFont.h"

#include <cstdlib>

#include "display/COpenGLDevice.h"
#include "render/OpenGLUtil.h"
#include "system/System.h"

CNodeList* g_pFontList = nullptr;

namespace {

// Batches are drawn once they hold more than this many vertices.
const int kBatchLimit = CFONT_VERTICES - 6;

// Writes one vertex in the GL_T2F_V3F layout that Print declares, s and t before x, y and z, and
// returns the place for the next one.
float* PutVertex(float* vertex, float s, float t, float x, float y) {
    vertex[0] = s;
    vertex[1] = t;
    vertex[2] = x;
    vertex[3] = y;
    vertex[4] = 0.0f;
    return vertex + 5;
}

}  // namespace

CFont::CFont()
    : m_nTexID(0),
      m_pGlyphs(nullptr),
      m_nLineHeight(0),
      m_nBaseline(0),
      m_bTexture(0),
      m_pVertices(nullptr),
      m_aTexCoords(),
      m_pImage(nullptr),
      m_nImageWidth(0),
      m_nImageHeight(0) {}

CFont::~CFont() {
    delete[] m_pVertices;
    m_pVertices = nullptr;
    free(m_pGlyphs);
    free(m_pImage);
    m_pGlyphs = nullptr;
    m_pImage = nullptr;
    if (g_pFontList) g_pFontList->Remove(this);
    if (m_bTexture) {
        if (!PLAT_DisplayLost()) glDeleteTextures(1, &m_nTexID);
        m_bTexture = 0;
    }
    // The last font to go also frees the list, so users of g_pFontList must expect null.
    if (g_pFontList && g_pFontList->IsEmpty()) {
        delete g_pFontList;
        g_pFontList = nullptr;
    }
}

// Overwrites m_nTexID without deleting a texture it may name, so call it only when the font holds
// none in the current context.
void CFont::CreateTexture() {
    glGenTextures(1, &m_nTexID);
    glBindTexture(GL_TEXTURE_2D, m_nTexID);
    // Rows are two bytes per texel without padding. At a width of 129 a row has 258 bytes, and the
    // default alignment of 4 would make OpenGL step 260 and skew the image.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_LUMINANCE8_ALPHA8, m_nImageWidth, m_nImageHeight, 0, GL_LUMINANCE_ALPHA,
                 GL_UNSIGNED_BYTE, m_pImage);
    m_bTexture = 1;
}

void CFont::Begin() {
    gluBegin2D();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    SYS_ASSERT(g_pOpenGLDevice != nullptr);
    glOrtho(0, g_pOpenGLDevice->m_nWidth, g_pOpenGLDevice->m_nHeight, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, m_nTexID);
    glEnable(GL_ALPHA_TEST);
    glAlphaFunc(GL_GREATER, 0.0f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    // With y pointing down, Print's triangles run clockwise on the screen, which makes them back
    // faces under OpenGL's default winding; culling the front faces keeps them visible.
    glCullFace(GL_FRONT);
}

int CFont::Print(float x, float y, const float* colour, const char* text, int options) {
    // The filter belongs to the bound texture, so it is set on every call and one text's choice
    // does not carry over to the next.
    const GLint filter = (options & CFONT_LINEAR) ? GL_LINEAR : GL_NEAREST;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glInterleavedArrays(GL_T2F_V3F, 5 * sizeof(float), m_pVertices);
    glColor4fv(colour);
    SYS_ASSERT(g_pOpenGLDevice != nullptr);
    float penX = static_cast<float>(g_pOpenGLDevice->m_nWidth) * x;
    float penY = static_cast<float>(g_pOpenGLDevice->m_nHeight) * y;
    const float lineStart = penX;
    if (!*text) return 0;
    int count = 0;
    // Read as unsigned so that codes 128 to 255 index the tables upwards instead of turning
    // negative.
    for (const unsigned char* next = reinterpret_cast<const unsigned char*>(text); *next; next++) {
        const unsigned code = *next;
        if (code == '\n') {
            penX = lineStart;
            penY += static_cast<float>(m_nLineHeight);
            continue;
        }
        if (code < CFONT_FIRSTCHAR) continue;
        const CFONT_GLYPH& glyph = m_pGlyphs[code];
        // Glyphs are indexed by the code itself, texture coordinates by the code less 32: 'A' (65)
        // uses glyph 65 and rectangle 33, and code 255 uses the last one, 223.
        const float* rect = m_aTexCoords[code - CFONT_FIRSTCHAR];
        const float x0 = penX + glyph.nOffsetX;
        // With a baseline of 12 and an nOffsetY of 10, the quad's top lies 2 pixels below the pen.
        const float y0 = penY - glyph.nOffsetY + m_nBaseline;
        const float x1 = x0 + glyph.nWidth + 1;
        const float y1 = y0 + glyph.nHeight + 1;
        float* vertex = m_pVertices + 5 * count;
        vertex = PutVertex(vertex, rect[0], rect[3], x0, y1);
        vertex = PutVertex(vertex, rect[0], rect[1], x0, y0);
        vertex = PutVertex(vertex, rect[2], rect[3], x1, y1);
        vertex = PutVertex(vertex, rect[2], rect[1], x1, y0);
        vertex = PutVertex(vertex, rect[2], rect[3], x1, y1);
        PutVertex(vertex, rect[0], rect[1], x0, y0);
        count += 6;
        // The limit is 354, so the 60th character brings the count to 360, fills the buffer
        // exactly and is drawn at once; the next character always has room.
        if (count > kBatchLimit) {
            glDrawArrays(GL_TRIANGLES, 0, count);
            count = 0;
        }
        penX += glyph.nAdvance;
    }
    if (count) glDrawArrays(GL_TRIANGLES, 0, count);
    return 0;
}

void CFont::End() { gluEnd2D(); }

// The device has a new rendering context: fonts that hold their image
// create their texture again.
void CFont::OnFontDisplayMode(void*) {
    if (!g_pFontList) return;
    for (SYS_NODE* node = g_pFontList->GetFirst(); node; node = node->pNext) {
        auto* font = static_cast<CFont*>(node->pData);
        if (font->m_pImage) font->CreateTexture();
    }
}
