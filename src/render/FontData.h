// The engine's built-in font: DejaVu Sans Mono rendered at build time into
// one coverage atlas (one byte per texel, rows top first), with the metrics
// and atlas place of every character code 32 to 255.
#pragma once

#include <cstdint>

struct FONT_GLYPHDATA {
    int16_t nWidth;    // bitmap width in pixels
    int16_t nHeight;   // bitmap height in pixels
    int16_t nLeft;     // from the pen to the bitmap's left edge
    int16_t nTop;      // from the baseline up to the bitmap's top edge
    int16_t nAdvance;  // pen movement after the character
    uint16_t wX;       // bitmap's top-left corner in the atlas
    uint16_t wY;
};

extern const int g_nFontAtlasWidth;
extern const int g_nFontAtlasHeight;
extern const int g_nFontLineHeight;  // pixels from one line to the next
extern const int g_nFontBaseline;    // pixels from a line's top to its baseline
extern const FONT_GLYPHDATA g_aFontGlyphs[256];
extern const unsigned char g_abyFontAtlas[];
