// CFont: texts drawn with a bitmap font held in one OpenGL texture, placed
// in fractions of the display and drawn in pixels (y downwards) as batches
// of textured triangles.
#pragma once

#include <GL/gl.h>

#include <cstdint>

#include "system/CNodeList.h"

// Metrics of one character code, in pixels.
struct CFONT_GLYPH {
    int16_t nTexX;  // the bitmap's place in the font image; not used when drawing
    int16_t nTexY;
    int16_t nWidth;    // the quad is nWidth + 1 pixels wide
    int16_t nHeight;   // and nHeight + 1 pixels high
    int16_t nOffsetX;  // from the pen to the quad's left edge
    int16_t nOffsetY;  // the quad's top lies this far above the pen's y plus the baseline
    int16_t nAdvance;  // pen movement after the character
    int16_t nReserved;
};
static_assert(sizeof(CFONT_GLYPH) == 16, "glyph records are 16 bytes");

#define CFONT_FIRSTCHAR 32
#define CFONT_CHARS 224
// Vertices of one batch: 60 characters of two triangles.
#define CFONT_VERTICES 360
// Print option: linear filtering instead of the nearest texel.
#define CFONT_LINEAR 4

class CFont {
public:
    CFont();
    ~CFont();
    CFont(const CFont&) = delete;
    CFont& operator=(const CFont&) = delete;

    // Pixel projection of the display, the font texture, blending.
    void Begin();
    // Draws text with its pen starting at (x, y), fractions of the display's
    // width and height; colour is red, green, blue, alpha. Line feeds start
    // a new line, other codes below 32 are skipped. Returns 0.
    int Print(float x, float y, const float* colour, const char* text, int options);
    void End();

    // Creates m_nTexID from the font image (a new rendering context needs
    // it again).
    void CreateTexture();
    static void OnFontDisplayMode(void* data);

    GLuint m_nTexID;
    CFONT_GLYPH* m_pGlyphs;  // 256 records indexed by character code; ordinary heap
    int32_t m_nLineHeight;
    int32_t m_nBaseline;
    int32_t m_bTexture;
    float* m_pVertices;                  // CFONT_VERTICES vertices of s, t, x, y, z
    float m_aTexCoords[CFONT_CHARS][4];  // codes 32 to 255: s left, t top, s right, t bottom
    // The font image: white texels whose alpha is the coverage, as
    // luminance and alpha bytes; ordinary heap.
    uint8_t* m_pImage;
    int32_t m_nImageWidth;
    int32_t m_nImageHeight;
};

extern CNodeList* g_pFontList;

// The engine's built-in font (DejaVu Sans Mono, baked at build time), in
// the font list. Needs the rendering context.
CFont* FONT_CreateBuiltIn();
