// The built-in font made from the atlas and metrics baked at build time
// (FontData.h).
#include <cstdlib>
#include <new>

#include "render/CFont.h"
#include "render/FontData.h"
#include "system/System.h"

namespace {

// The glyph table is indexed by the full character code, while m_aTexCoords starts at
// CFONT_FIRSTCHAR, so one character has a different index in each.
void FillGlyphs(CFont* font) {
    // The memory must come zeroed: the loop below starts at CFONT_FIRSTCHAR, so the entries before
    // it are not written.
    font->m_pGlyphs = static_cast<CFONT_GLYPH*>(calloc(256, sizeof(CFONT_GLYPH)));
    SYS_ASSERT(font->m_pGlyphs != nullptr);
    const float toS = 1.0f / static_cast<float>(g_nFontAtlasWidth);
    const float toT = 1.0f / static_cast<float>(g_nFontAtlasHeight);
    for (int code = CFONT_FIRSTCHAR; code < 256; code++) {
        const FONT_GLYPHDATA& data = g_aFontGlyphs[code];
        CFONT_GLYPH& glyph = font->m_pGlyphs[code];
        glyph.nTexX = static_cast<int16_t>(data.wX);
        glyph.nTexY = static_cast<int16_t>(data.wY);
        // Stored sizes are one less than the atlas cell, yet the texture rectangle spans the whole
        // cell. A cell 8 wide at x 16 in a 256-wide atlas gives nWidth 7, rect[0] 0.0625 and
        // rect[2] 24 / 256 = 0.09375.
        glyph.nWidth = static_cast<int16_t>(data.nWidth - 1);
        glyph.nHeight = static_cast<int16_t>(data.nHeight - 1);
        glyph.nOffsetX = data.nLeft;
        glyph.nOffsetY = data.nTop;
        glyph.nAdvance = data.nAdvance;
        float* rect = font->m_aTexCoords[code - CFONT_FIRSTCHAR];
        rect[0] = static_cast<float>(data.wX) * toS;
        rect[1] = static_cast<float>(data.wY) * toT;
        rect[2] = static_cast<float>(data.wX + data.nWidth) * toS;
        rect[3] = static_cast<float>(data.wY + data.nHeight) * toT;
    }
    font->m_nLineHeight = g_nFontLineHeight;
    font->m_nBaseline = g_nFontBaseline;
}

// White texels with the coverage as alpha.
void FillImage(CFont* font) {
    const size_t texels = static_cast<size_t>(g_nFontAtlasWidth) * g_nFontAtlasHeight;
    // Two bytes a texel: texel 3 has its white at byte 6 and its alpha at byte 7.
    font->m_pImage = static_cast<uint8_t*>(malloc(2 * texels));
    SYS_ASSERT(font->m_pImage != nullptr);
    for (size_t i = 0; i < texels; i++) {
        font->m_pImage[2 * i] = 255;
        font->m_pImage[2 * i + 1] = g_abyFontAtlas[i];
    }
    font->m_nImageWidth = g_nFontAtlasWidth;
    font->m_nImageHeight = g_nFontAtlasHeight;
}

}  // namespace

CFont* FONT_CreateBuiltIn() {
    auto* font = new (std::nothrow) CFont;
    SYS_ASSERT(font != nullptr);
    FillGlyphs(font);
    FillImage(font);
    font->CreateTexture();
    font->m_pVertices = new (std::nothrow) float[5 * CFONT_VERTICES];
    SYS_ASSERT(font->m_pVertices != nullptr);
    // The list is made when there is none yet; later fonts join it.
    if (!g_pFontList) g_pFontList = new (std::nothrow) CNodeList;
    SYS_ASSERT(g_pFontList != nullptr);
    g_pFontList->Add(font);
    // The check keeps a second built-in font from registering the responder again.
    if (!SYS_IsResponder(CFont::OnFontDisplayMode)) SYS_AddResponder(CFont::OnFontDisplayMode, SYS_EV_DISPLAYMODE, 1);
    return font;
}
