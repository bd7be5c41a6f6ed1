#include "Pictures.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>

#include "Random.h"
#include "Timeline.h"

namespace assets {

namespace {

constexpr float kPi = 3.14159265f;
constexpr float W = kPictureWidth;
constexpr float H = kPictureHeight;

enum class Motif { Rings, Plasma, Hills, Stripes, Sunburst, Bokeh, Mosaic, Dots, Aurora };
constexpr Motif kMotifs[] = {Motif::Rings, Motif::Plasma, Motif::Hills, Motif::Stripes, Motif::Sunburst,
                             Motif::Bokeh, Motif::Mosaic, Motif::Dots,  Motif::Aurora};

struct Scheme {
    float hue, saturation, value;
    Motif motif;
};

// Three stops, deep to light, around the scheme's base colour; the motifs
// pick colours from it with a parameter u in 0..1.
class Palette {
public:
    explicit Palette(const Scheme& s)
        : m_deep(FromHsv(s.hue - 14, std::min(1.0f, s.saturation * 1.1f), s.value * 0.5f)),
          m_base(FromHsv(s.hue, s.saturation, s.value)),
          m_light(FromHsv(s.hue + 16, s.saturation * 0.45f, std::min(1.0f, s.value * 1.15f + 0.08f))) {}

    Colour operator()(float u) const {
        u = std::clamp(u, 0.0f, 1.0f);
        return u < 0.5f ? Mix(m_deep, m_base, u * 2) : Mix(m_base, m_light, u * 2 - 1);
    }

private:
    Colour m_deep, m_base, m_light;
};

float Smoothstep(float edge0, float edge1, float x) {
    const float t = std::clamp((x - edge0) / (edge1 - edge0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

// A sine pushed towards a square wave, still smooth at its edges.
float SoftSquare(float phase, float hardness) { return std::tanh(hardness * std::sin(phase)) / std::tanh(hardness); }

// The base colours (hue, saturation, value) of the numbered pictures in the
// order they are shown. They were picked one by one from a grid of pleasant
// colours, each time the one farthest in RGB from all picked before, so any
// two pictures differ clearly in colour and neighbours on screen most of all.
const float kShowColours[32][3] = {
    {60, 0.35f, 0.84f},  {190, 0.78f, 0.84f}, {290, 0.78f, 0.84f}, {0, 0.78f, 0.84f},   {120, 0.78f, 0.84f},
    {240, 0.78f, 0.84f}, {60, 0.5f, 0.56f},   {240, 0.35f, 0.7f},  {310, 0.78f, 0.56f}, {170, 0.78f, 0.56f},
    {140, 0.5f, 0.84f},  {340, 0.5f, 0.84f},  {60, 0.78f, 0.84f},  {80, 0.78f, 0.42f},  {200, 0.35f, 0.84f},
    {290, 0.35f, 0.84f}, {340, 0.78f, 0.42f}, {30, 0.78f, 0.84f},  {90, 0.78f, 0.84f},  {240, 0.5f, 0.56f},
    {150, 0.78f, 0.42f}, {30, 0.78f, 0.56f},  {0, 0.5f, 0.7f},     {120, 0.5f, 0.7f},   {50, 0.35f, 0.7f},
    {160, 0.78f, 0.84f}, {320, 0.78f, 0.84f}, {210, 0.78f, 0.7f},  {270, 0.78f, 0.7f},  {320, 0.35f, 0.42f},
    {170, 0.35f, 0.56f}, {310, 0.35f, 0.56f},
};

// The scheme of picture number n: its colour by its place in the show, and
// a motif that cycles along the show so neighbours differ in pattern too.
Scheme SchemeOfNumber(int number) {
    const int position = static_cast<int>(std::find(kShowOrder.begin(), kShowOrder.end(), number) - kShowOrder.begin());
    const float* colour = kShowColours[position];
    return {colour[0], colour[1], colour[2], kMotifs[position % 9]};
}

float MotifField(Motif motif, float x, float y, uint32_t seed) {
    const float sx = x / W, sy = y / H;
    switch (motif) {
        case Motif::Rings: {
            const float r = std::hypot(x - 0.32f * W, y - 0.42f * H);
            const float band = Smoothstep(-0.15f, 0.15f, std::cos(r * 2 * kPi / 64));
            return 0.3f + 0.32f * band + 0.25f * (0.5f - r / 900);
        }
        case Motif::Plasma:
            return 0.5f + 0.12f * (std::sin(x / 53) + std::sin(y / 37) + std::sin((x + y) / 71) +
                                   std::sin(std::hypot(x - 0.5f * W, y - 0.5f * H) / 43));
        case Motif::Stripes: {
            const float s = (x * 0.866f + y * 0.5f) / 90;
            return 0.55f + 0.25f * SoftSquare(2 * kPi * s, 3) + 0.15f * (sx - 0.5f);
        }
        case Motif::Sunburst: {
            const float theta = std::atan2(y - 0.5f * H, x - 0.5f * W);
            const float r = std::hypot(x - 0.5f * W, y - 0.5f * H) / 500;
            return 0.5f + 0.16f * SoftSquare(12 * theta, 4) * std::min(1.0f, r * 3) + 0.35f * (0.45f - r);
        }
        case Motif::Mosaic: {
            const float a = (x + y) / 70, b = (x - y) / 70;
            const float ca = std::floor(a), cb = std::floor(b);
            const float edge = std::min({a - ca, ca + 1 - a, b - cb, cb + 1 - b}) * 70 / 1.414f;
            const float cell = HashUnit(seed, static_cast<int>(ca), static_cast<int>(cb));
            return (0.15f + 0.7f * cell + 0.15f * (0.5f - sy)) * (0.55f + 0.45f * Smoothstep(0.5f, 2.0f, edge));
        }
        case Motif::Dots: {
            const float spacing = 30;
            const float row = std::round(y / (spacing * 0.866f));
            const float shift = (static_cast<int>(row) & 1) ? spacing * 0.5f : 0;
            const float cx = std::round((x - shift) / spacing) * spacing + shift, cy = row * spacing * 0.866f;
            const float radius = 13 * (0.25f + 0.75f * (0.5f + 0.5f * std::sin(sx * 3 + sy * 2)));
            const float dot = Smoothstep(radius + 0.7f, radius - 0.7f, std::hypot(x - cx, y - cy));
            return 0.22f + 0.3f * sx + 0.6f * dot;
        }
        case Motif::Aurora: {
            const float centre = 0.42f + 0.08f * std::sin(sx * 7) + 0.04f * std::sin(sx * 17);
            const float d = (sy - centre) / 0.09f;
            const float curtain = std::exp(-d * d) * (0.55f + 0.45f * std::sin(x / 19 + 3 * std::sin(x / 83)));
            return 0.2f + 0.4f * (1 - sy) + 0.5f * curtain;
        }
        case Motif::Hills:
        case Motif::Bokeh:
            return 0.25f + 0.5f * (1 - sy) * (0.6f + 0.4f * sx);
    }
    return 0.5f;
}

// Layers of hills in front of a sky with a low sun, drawn per pixel.
Colour HillsPixel(const Palette& palette, float x, float y) {
    Colour c = palette(0.78f - 0.3f * y / H);
    const float sun = Smoothstep(72, 68, std::hypot(x - 0.72f * W, y - 0.3f * H));
    c = Mix(c, palette(1.0f), 0.85f * sun);
    for (int k = 0; k < 5; ++k) {
        const float ridge =
            H * (0.45f + 0.12f * k) + 28 * std::sin(x / 110 + 1.3f * k) + 14 * std::sin(x / 47 + 2.1f * k);
        c = Mix(c, palette(0.62f - 0.13f * k), std::clamp(y - ridge + 0.5f, 0.0f, 1.0f));
    }
    return c;
}

void DrawMotif(Canvas& canvas, const Scheme& scheme, uint32_t seed) {
    const Palette palette(scheme);
    if (scheme.motif == Motif::Hills) {
        canvas.Shade([&](float x, float y) { return HillsPixel(palette, x, y); });
    } else {
        canvas.Shade([&](float x, float y) { return palette(MotifField(scheme.motif, x, y, seed)); });
    }
    Random random(seed);
    if (scheme.motif == Motif::Bokeh) {
        for (int i = 0; i < 45; ++i) {
            const float x = random.Uniform(0, W), y = random.Uniform(0, H);
            const float radius = random.Uniform(15, 80), softness = random.Uniform(2, 20);
            canvas.Disc(x, y, radius, softness, palette(random.Uniform(0.7f, 1.0f)), random.Uniform(0.15f, 0.45f));
        }
    }
    if (scheme.motif == Motif::Aurora) {
        for (int i = 0; i < 120; ++i) {
            const float x = random.Uniform(0, W), y = random.Uniform(0, H * 0.45f);
            canvas.Disc(x, y, random.Uniform(0.4f, 1.6f), 1.0f, Colour{1, 1, 1}, random.Uniform(0.3f, 0.9f));
        }
    }
    canvas.Vignette(0.22f);
}

// Text centred at (cx, cy) over a soft shadow (light text) or glow (dark text).
void DrawLabel(Canvas& canvas, const Mask& text, float cx, float cy, Colour ink, Colour halo, float haloOpacity) {
    const int left = static_cast<int>(std::lround(cx - text.width * 0.5f));
    const int top = static_cast<int>(std::lround(cy - text.height * 0.5f));
    const int radius = 6;
    const Mask soft = Blurred(text, radius);
    const int offset = haloOpacity > 0.55f ? 0 : 8;
    canvas.Paint(soft, left - 3 * radius + offset, top - 3 * radius + offset, halo, haloOpacity);
    canvas.Paint(text, left, top, ink, 1.0f);
}

float Luminance(Colour c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }

// Dark ink with a light glow on bright backgrounds, light ink with a drop
// shadow on the others.
void DrawNumber(Canvas& canvas, const Scheme& scheme, int number, const Typeface& typeface) {
    const Mask text = typeface.Render(std::to_string(number), 400);
    if (Luminance(FromHsv(scheme.hue, scheme.saturation, scheme.value)) > 0.55f) {
        DrawLabel(canvas, text, W / 2, H / 2, FromHsv(scheme.hue, 0.75f, 0.22f), Colour{1, 1, 1}, 0.7f);
    } else {
        DrawLabel(canvas, text, W / 2, H / 2, FromHsv(scheme.hue, 0.06f, 1.0f), Colour{0, 0, 0}, 0.5f);
    }
}

// A title or logo: a large name with a credit line under it.
void DrawTitle(Canvas& canvas, const Typeface& typeface, const std::string& name, const std::string& credit,
               Colour ink) {
    DrawLabel(canvas, typeface.Render(name, 250), W / 2, H * 0.44f, ink, Colour{0, 0, 0}, 0.5f);
    DrawLabel(canvas, typeface.Render(credit, 34), W / 2, H * 0.76f, ink, Colour{0, 0, 0}, 0.5f);
}

RgbImage ToImage(const Canvas& canvas) { return {canvas.Width(), canvas.Height(), canvas.ToRgb8()}; }

}  // namespace

std::vector<std::string> PictureNames() {
    std::vector<std::string> names{"velv.jpg"};
    for (int n = 1; n <= 32; ++n) names.push_back(std::to_string(n) + ".jpg");
    names.push_back("kdv.jpg");
    return names;
}

RgbImage DrawPicture(const std::string& name, const Typeface& typeface) {
    Canvas canvas(kPictureWidth, kPictureHeight);
    if (name == "velv.jpg") {
        DrawMotif(canvas, {235, 0.7f, 0.34f, Motif::Aurora}, 1);
        DrawTitle(canvas, typeface, "velv", "::Velvanor:: by Kendrava 2002", FromHsv(200, 0.08f, 1.0f));
        return ToImage(canvas);
    }
    if (name == "kdv.jpg") {
        DrawMotif(canvas, {40, 0.35f, 0.14f, Motif::Sunburst}, 2);
        DrawTitle(canvas, typeface, "kdv", "Kendrava 2002", FromHsv(42, 0.75f, 0.95f));
        return ToImage(canvas);
    }
    const int number = std::stoi(name);
    const Scheme scheme = SchemeOfNumber(number);
    DrawMotif(canvas, scheme, static_cast<uint32_t>(100 + number));
    DrawNumber(canvas, scheme, number, typeface);
    // Pinning the mean keeps the pictures as far apart in mean colour as
    // their base colours are, whatever the motif and the ink do to it.
    canvas.ShiftMeanTo(FromHsv(scheme.hue, scheme.saturation, scheme.value));
    return ToImage(canvas);
}

}  // namespace assets
