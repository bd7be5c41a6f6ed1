// A floating-point RGB picture with the few drawing operations the default
// pictures are made of: per-pixel shading, soft discs, and coverage masks
// (text, shadows) painted in a colour.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace assets {

struct Colour {
    float r, g, b;
};

Colour Mix(Colour a, Colour b, float t);
Colour Scale(Colour c, float k);
// Hue in degrees, saturation and value in 0..1.
Colour FromHsv(float hue, float saturation, float value);

// Coverage values in 0..1, one per pixel.
struct Mask {
    int width = 0;
    int height = 0;
    std::vector<float> alpha;

    float At(int x, int y) const { return alpha[static_cast<size_t>(y) * width + x]; }
};

// A mask grown by `radius` pixels on every side and softened by three box
// passes, which approximates a Gaussian blur.
Mask Blurred(const Mask& mask, int radius);

class Canvas {
public:
    Canvas(int width, int height);

    int Width() const { return m_nWidth; }
    int Height() const { return m_nHeight; }
    Colour& At(int x, int y) { return m_pixels[static_cast<size_t>(y) * m_nWidth + x]; }

    // Sets every pixel to shader(x, y), evaluated at the pixel centre.
    template <class Shader>
    void Shade(Shader shader) {
        for (int y = 0; y < m_nHeight; ++y)
            for (int x = 0; x < m_nWidth; ++x) At(x, y) = shader(x + 0.5f, y + 0.5f);
    }

    // Blends a disc whose edge fades over `softness` pixels.
    void Disc(float cx, float cy, float radius, float softness, Colour colour, float opacity);
    // Blends the mask with its top-left corner at (left, top); parts outside
    // the canvas are clipped.
    void Paint(const Mask& mask, int left, int top, Colour colour, float opacity);
    // Darkens towards the corners by up to `strength`.
    void Vignette(float strength);
    // Moves every pixel by the same amount so the picture's mean colour
    // becomes `target`; repeated because pixels clip at 0 and 1.
    void ShiftMeanTo(Colour target);

    // Rows top first, three bytes per pixel, red first.
    std::vector<uint8_t> ToRgb8() const;

private:
    void Blend(int x, int y, Colour colour, float alpha);

    int m_nWidth;
    int m_nHeight;
    std::vector<Colour> m_pixels;
};

// Renders text lines with one TrueType face.
class Typeface {
public:
    explicit Typeface(const std::string& path);
    ~Typeface();
    Typeface(const Typeface&) = delete;
    Typeface& operator=(const Typeface&) = delete;

    // The coverage of one line of text at the given pixel size; the mask is
    // cropped to the inked pixels.
    Mask Render(const std::string& text, int pixelSize) const;

private:
    void* m_library = nullptr;
    void* m_face = nullptr;
};

}  // namespace assets
