// GL3D_ScaleImage against the real GLU's gluScaleImage, byte for byte, on
// random pictures of many shapes, both layouts and 3-byte pixels written as
// 4-byte ones, growing and shrinking.
// gluScaleImage reads the pixel-store modes, so the device's context is up.
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "render/GL3D_Rescale.h"
#include "RenderTestSupport.h"

namespace {

class Rescale : public RenderTest {};

struct ScaleCase {
    int widthIn, heightIn, widthOut, heightOut;
};

std::vector<uint8_t> RandomPixels(size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> pixels(count);
    for (uint8_t& value : pixels) value = static_cast<uint8_t>(random());
    return pixels;
}

std::vector<uint8_t> GluScaled(GLenum format, int components, const ScaleCase& c, const std::vector<uint8_t>& in) {
    std::vector<uint8_t> out(static_cast<size_t>(c.widthOut) * c.heightOut * components);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    EXPECT_EQ(gluScaleImage(format, c.widthIn, c.heightIn, GL_UNSIGNED_BYTE, in.data(), c.widthOut, c.heightOut,
                            GL_UNSIGNED_BYTE, out.data()),
              0);
    return out;
}

// GLU's 3-byte pixels with a fourth byte of 255, as ours come out 4 bytes
// each.
std::vector<uint8_t> WithOpaqueAlpha(const std::vector<uint8_t>& rgb) {
    std::vector<uint8_t> rgba;
    rgba.reserve(rgb.size() / 3 * 4);
    for (size_t i = 0; i + 3 <= rgb.size(); i += 3) rgba.insert(rgba.end(), {rgb[i], rgb[i + 1], rgb[i + 2], 255});
    return rgba;
}

// Where two results differ first, for the failure message.
std::string FirstDifference(const std::vector<uint8_t>& ours, const std::vector<uint8_t>& glu, int components,
                            int width) {
    size_t differing = 0, first = ours.size();
    for (size_t i = 0; i < ours.size(); i++)
        if (ours[i] != glu[i]) {
            if (first == ours.size()) first = i;
            differing++;
        }
    if (!differing) return "";
    const size_t pixel = first / components;
    return std::to_string(differing) + " bytes differ, first at x " + std::to_string(pixel % width) + " y " +
           std::to_string(pixel / width) + ": ours " + std::to_string(ours[first]) + ", GLU " +
           std::to_string(glu[first]);
}

TEST_F(Rescale, GivesGluScaleImagesBytes) {
    const ScaleCase cases[] = {
        {800, 600, 1024, 1024},                                              // the show's pictures
        {640, 480, 1024, 512},  {801, 37, 1024, 64},                         // odd width, flat
        {1024, 768, 512, 512},                                               // shrinking
        {300, 200, 256, 256},                                                // shrinking one side, growing the other
        {2000, 300, 1024, 256},                                              // larger than the target on both sides
        {3, 5, 16, 8},                                                       // much smaller than the target
        {333, 77, 256, 64},     {1, 7, 1, 8},                                // one column
        {7, 1, 8, 1},                                                        // one row
        {1, 1, 4, 4},           {5, 3, 1, 1},         {512, 512, 256, 256},  // exact halving of both sides
        {6, 2, 3, 1},           {512, 300, 256, 256},                        // halving one side only
        {64, 64, 64, 64},                                                    // same size
        {1000, 1000, 16, 16},                                                // wide boxes
        {2000, 40, 8, 4},                                                    // boxes of many columns
        {90, 50, 21, 10},  // rows of whole blocks of pixels and a rest
    };
    const struct {
        GLenum format;
        int components, componentsOut;
    } layouts[] = {{GL_RGB, 3, 3}, {GL_RGBA, 4, 4}, {GL_RGB, 3, 4}};
    unsigned seed = 1;
    for (const ScaleCase& c : cases)
        for (const auto& layout : layouts) {
            SCOPED_TRACE(std::to_string(c.widthIn) + "x" + std::to_string(c.heightIn) + " -> " +
                         std::to_string(c.widthOut) + "x" + std::to_string(c.heightOut) + ", " +
                         std::to_string(layout.components) + " -> " + std::to_string(layout.componentsOut) + " bytes");
            std::vector<uint8_t> in =
                RandomPixels(static_cast<size_t>(c.widthIn) * c.heightIn * layout.components, seed++);
            std::vector<uint8_t> ours(static_cast<size_t>(c.widthOut) * c.heightOut * layout.componentsOut);
            ASSERT_EQ(GL3D_ScaleImage(layout.components, c.widthIn, c.heightIn, in.data(), c.widthOut, c.heightOut,
                                      ours.data(), layout.componentsOut),
                      0);
            std::vector<uint8_t> glu = GluScaled(layout.format, layout.components, c, in);
            if (layout.componentsOut != layout.components) glu = WithOpaqueAlpha(glu);
            EXPECT_EQ(FirstDifference(ours, glu, layout.componentsOut, c.widthOut), "");
        }
}

// Extremes of the byte range: sums of 255 stay 255, of 0 stay 0.
TEST_F(Rescale, FlatPicturesStayFlat) {
    for (uint8_t value : {0, 1, 128, 254, 255}) {
        std::vector<uint8_t> in(800 * 600 * 3, value), ours(1024 * 1024 * 3);
        ASSERT_EQ(GL3D_ScaleImage(3, 800, 600, in.data(), 1024, 1024, ours.data(), 3), 0);
        EXPECT_EQ(FirstDifference(ours, GluScaled(GL_RGB, 3, {800, 600, 1024, 1024}, in), 3, 1024), "") << int(value);
    }
}

TEST_F(Rescale, RefusesWhatGluRefuses) {
    uint8_t in[12] = {}, out[12] = {1};
    EXPECT_EQ(GL3D_ScaleImage(3, -1, 2, in, 2, 2, out, 3), GLU_INVALID_VALUE);
    EXPECT_EQ(GL3D_ScaleImage(3, 2, 2, in, 2, -2, out, 3), GLU_INVALID_VALUE);
    EXPECT_EQ(GL3D_ScaleImage(2, 2, 2, in, 1, 1, out, 2), GLU_INVALID_VALUE);
    // Pixels may only gain a fourth byte.
    EXPECT_EQ(GL3D_ScaleImage(4, 2, 1, in, 1, 1, out, 3), GLU_INVALID_VALUE);
    EXPECT_EQ(GL3D_ScaleImage(3, 2, 1, in, 1, 1, out, 5), GLU_INVALID_VALUE);
    // An empty side scales nothing and succeeds.
    EXPECT_EQ(GL3D_ScaleImage(3, 0, 2, in, 2, 2, out, 4), 0);
    EXPECT_EQ(out[0], 1);
}

}  // namespace
