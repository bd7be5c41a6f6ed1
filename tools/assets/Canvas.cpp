/*
 * Builds pictures from float RGB pixels, stored row by row from the top, and turns them into bytes
 * only at the end. Discs and masks both reach the pixels through Blend, which clips to the canvas
 * and mixes over what is already there, so the order of drawing calls shows in the result. Text
 * comes from FreeType as a coverage mask, which can be blurred into a shadow before it is painted
 * in a colour.
 */
#include "Canvas.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <climits>
#include <cmath>
#include <stdexcept>

namespace assets {

// Gives a at t = 0 and b at t = 1. t is not clamped here, so callers keep it in range, as Blend
// does.
Colour Mix(Colour a, Colour b, float t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Colour Scale(Colour c, float k) { return {c.r * k, c.g * k, c.b * k}; }

Colour FromHsv(float hue, float saturation, float value) {
    float h = std::fmod(hue, 360.0f);
    // fmod keeps the sign of its input, so a hue of -14 stays -14 and becomes 346 here.
    if (h < 0) h += 360.0f;
    const float c = value * saturation;
    const float x = c * (1.0f - std::fabs(std::fmod(h / 60.0f, 2.0f) - 1.0f));
    const float m = value - c;
    // One entry per 60 degrees of hue. Hue 60, saturation 0.35, value 0.84 gives c = x = 0.294 and
    // m = 0.546, so sector 1 yields (0.84, 0.84, 0.546).
    const Colour sectors[6] = {{c, x, 0}, {x, c, 0}, {0, c, x}, {0, x, c}, {x, 0, c}, {c, 0, x}};
    // A tiny negative hue plus 360 can round to exactly 360, which would index sector 6; min keeps
    // it in the table.
    const Colour rgb = sectors[std::min(5, static_cast<int>(h / 60.0f))];
    return {rgb.r + m, rgb.g + m, rgb.b + m};
}

namespace {

// One box pass of width 2 * radius + 1 along rows (step 1) or columns.
void BoxPass(std::vector<float>& values, int width, int height, int radius, bool alongRows) {
    const int lines = alongRows ? height : width;
    const int length = alongRows ? width : height;
    const size_t step = alongRows ? 1 : static_cast<size_t>(width);
    std::vector<float> line(length);
    const float scale = 1.0f / (2 * radius + 1);
    for (int l = 0; l < lines; ++l) {
        const size_t base = alongRows ? static_cast<size_t>(l) * width : static_cast<size_t>(l);
        // The line is copied first because results overwrite values while the window still needs
        // the old ones.
        for (int i = 0; i < length; ++i) line[i] = values[base + i * step];
        float sum = 0;
        for (int i = -radius; i <= radius; ++i) sum += (i >= 0 && i < length) ? line[i] : 0.0f;
        for (int i = 0; i < length; ++i) {
            values[base + i * step] = sum * scale;
            // Sliding the window by one sample makes the cost per pixel independent of the radius.
            const int enter = i + radius + 1;
            const int leave = i - radius;
            if (enter < length) sum += line[enter];
            if (leave >= 0) sum -= line[leave];
        }
    }
}

}  // namespace

Mask Blurred(const Mask& mask, int radius) {
    // Each of the three passes spreads coverage by radius pixels, so this margin holds all of it.
    // With radius 6 a 100 x 40 mask becomes 136 x 76, and a caller must paint it 18 pixels further
    // left and up to keep it aligned.
    const int grow = 3 * radius;
    Mask out;
    out.width = mask.width + 2 * grow;
    out.height = mask.height + 2 * grow;
    out.alpha.assign(static_cast<size_t>(out.width) * out.height, 0.0f);
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x)
            out.alpha[static_cast<size_t>(y + grow) * out.width + x + grow] = mask.At(x, y);
    for (int pass = 0; pass < 3; ++pass) {
        BoxPass(out.alpha, out.width, out.height, radius, true);
        BoxPass(out.alpha, out.width, out.height, radius, false);
    }
    return out;
}

Canvas::Canvas(int width, int height)
    : m_nWidth(width), m_nHeight(height), m_pixels(static_cast<size_t>(width) * height, Colour{0, 0, 0}) {}

void Canvas::Blend(int x, int y, Colour colour, float alpha) {
    if (x < 0 || y < 0 || x >= m_nWidth || y >= m_nHeight || alpha <= 0) return;
    Colour& p = At(x, y);
    p = Mix(p, colour, std::min(alpha, 1.0f));
}

void Canvas::Disc(float cx, float cy, float radius, float softness, Colour colour, float opacity) {
    const float reach = radius + softness;
    const int x0 = std::max(0, static_cast<int>(std::floor(cx - reach)));
    const int x1 = std::min(m_nWidth - 1, static_cast<int>(std::ceil(cx + reach)));
    const int y0 = std::max(0, static_cast<int>(std::floor(cy - reach)));
    const int y1 = std::min(m_nHeight - 1, static_cast<int>(std::ceil(cy + reach)));
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
            const float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy);
            // Full coverage up to radius, none from reach outwards; softness is the divisor and
            // has to be above zero. With radius 10 and softness 4, a distance of 11 gives edge
            // 0.75, which the smoothstep below turns into 0.84.
            const float edge = std::clamp((reach - d) / softness, 0.0f, 1.0f);
            Blend(x, y, colour, opacity * edge * edge * (3 - 2 * edge));
        }
    }
}

void Canvas::Paint(const Mask& mask, int left, int top, Colour colour, float opacity) {
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x) Blend(left + x, top + y, colour, opacity * mask.At(x, y));
}

void Canvas::Vignette(float strength) {
    const float cx = m_nWidth * 0.5f;
    const float cy = m_nHeight * 0.5f;
    // The squared distance from the centre to a corner, so darkening grows with the square of the
    // distance: at strength 0.22 a point halfway to the corner keeps 0.945 of its colour, the
    // corner itself 0.78.
    const float reach = cx * cx + cy * cy;
    for (int y = 0; y < m_nHeight; ++y) {
        for (int x = 0; x < m_nWidth; ++x) {
            const float dx = x + 0.5f - cx;
            const float dy = y + 0.5f - cy;
            At(x, y) = Scale(At(x, y), 1.0f - strength * (dx * dx + dy * dy) / reach);
        }
    }
}

void Canvas::ShiftMeanTo(Colour target) {
    // Clipping swallows part of a shift, and the next pass makes up for some of it. Values 0.2 and
    // 0.9 with target 0.7 reach a mean of 0.675 after one pass and 0.697 after four.
    for (int pass = 0; pass < 4; ++pass) {
        double sum[3] = {0, 0, 0};
        for (const Colour& p : m_pixels) {
            sum[0] += p.r;
            sum[1] += p.g;
            sum[2] += p.b;
        }
        const double count = static_cast<double>(m_pixels.size());
        const Colour shift{static_cast<float>(target.r - sum[0] / count), static_cast<float>(target.g - sum[1] / count),
                           static_cast<float>(target.b - sum[2] / count)};
        for (Colour& p : m_pixels) {
            p.r = std::clamp(p.r + shift.r, 0.0f, 1.0f);
            p.g = std::clamp(p.g + shift.g, 0.0f, 1.0f);
            p.b = std::clamp(p.b + shift.b, 0.0f, 1.0f);
        }
    }
}

std::vector<uint8_t> Canvas::ToRgb8() const {
    std::vector<uint8_t> bytes;
    bytes.reserve(m_pixels.size() * 3);
    auto byte = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
    for (const Colour& p : m_pixels) {
        bytes.push_back(byte(p.r));
        bytes.push_back(byte(p.g));
        bytes.push_back(byte(p.b));
    }
    return bytes;
}

Typeface::Typeface(const std::string& path) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) throw std::runtime_error("cannot initialise FreeType");
    FT_Face face = nullptr;
    // The destructor does not run when a constructor throws, so the library has to be released
    // here.
    if (FT_New_Face(library, path.c_str(), 0, &face) != 0) {
        FT_Done_FreeType(library);
        throw std::runtime_error("cannot open the font " + path);
    }
    m_library = library;
    m_face = face;
}

Typeface::~Typeface() {
    // The face goes first, because FT_Done_FreeType also destroys the faces that still belong to
    // the library.
    FT_Done_Face(static_cast<FT_Face>(m_face));
    FT_Done_FreeType(static_cast<FT_Library>(m_library));
}

Mask Typeface::Render(const std::string& text, int pixelSize) const {
    // Although const, this changes the size and glyph slot of the shared face, so two threads must
    // not render with one Typeface at once.
    FT_Face face = static_cast<FT_Face>(m_face);
    if (FT_Set_Pixel_Sizes(face, 0, pixelSize) != 0) throw std::runtime_error("cannot size the font");

    // First pass: the inked box of the whole line, relative to the pen's
    // start on the baseline.
    struct Placed {
        int left, top;
        Mask glyph;
    };
    std::vector<Placed> glyphs;
    int pen = 0;
    int minX = INT_MAX, minY = INT_MAX, maxX = INT_MIN, maxY = INT_MIN;
    for (unsigned char ch : text) {
        if (FT_Load_Char(face, ch, FT_LOAD_RENDER) != 0) throw std::runtime_error("cannot render a glyph");
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        // FreeType measures bitmap_top upwards from the baseline while mask rows run downwards,
        // hence the minus. The glyph is copied because the next FT_Load_Char reuses the slot.
        Placed placed{pen + slot->bitmap_left, -slot->bitmap_top, {}};
        placed.glyph.width = static_cast<int>(bitmap.width);
        placed.glyph.height = static_cast<int>(bitmap.rows);
        placed.glyph.alpha.resize(static_cast<size_t>(bitmap.width) * bitmap.rows);
        for (unsigned y = 0; y < bitmap.rows; ++y)
            for (unsigned x = 0; x < bitmap.width; ++x)
                placed.glyph.alpha[y * bitmap.width + x] = bitmap.buffer[y * bitmap.pitch + x] / 255.0f;
        // A space has no bitmap: it moves the pen but must not widen the inked box.
        if (bitmap.width > 0 && bitmap.rows > 0) {
            minX = std::min(minX, placed.left);
            minY = std::min(minY, placed.top);
            maxX = std::max(maxX, placed.left + placed.glyph.width);
            maxY = std::max(maxY, placed.top + placed.glyph.height);
        }
        // Advances are in 1/64 pixel, so 1600 moves the pen by 25.
        pen += static_cast<int>(slot->advance.x >> 6);
        glyphs.push_back(std::move(placed));
    }
    Mask line;
    // Nothing was inked, as with an empty text, so the mask stays 0 x 0.
    if (minX > maxX) return line;
    line.width = maxX - minX;
    line.height = maxY - minY;
    line.alpha.assign(static_cast<size_t>(line.width) * line.height, 0.0f);
    for (const Placed& placed : glyphs) {
        for (int y = 0; y < placed.glyph.height; ++y) {
            for (int x = 0; x < placed.glyph.width; ++x) {
                float& a = line.alpha[static_cast<size_t>(placed.top - minY + y) * line.width + placed.left - minX + x];
                // Where glyph boxes overlap the stronger coverage wins; a sum could exceed 1.
                a = std::max(a, placed.glyph.At(x, y));
            }
        }
    }
    return line;
}

}  // namespace assets
