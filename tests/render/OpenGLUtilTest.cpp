// The conversions of picture records into OpenGL byte layouts.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ImageTestSupport.h"
#include "TestSupport.h"
#include "render/OpenGLUtil.h"
#include "system/System.h"

namespace {

// Builds small pictures byte by byte, runs the conversion and the alpha merge on them, and
// compares the resulting bytes and layout fields. Fill makes a record from a pixel layout and raw
// rows, and Bytes reads its rows back with their padding. The engine is started once for the
// suite, before a test allocates from it or brings up its message box.
class OpenGLUtil : public testing::Test {
protected:
    static void SetUpTestSuite() { EnsureEngine(); }
};

// A record of the given layout whose rows (pitch bytes apart) hold bytes.
void Fill(gBITMAP* image, uint32_t bpp, uint32_t rmask, uint32_t gmask, uint32_t bmask, int width, int height,
          int pitch, const std::vector<uint8_t>& bytes) {
    // The masks say where each colour sits in a pixel, so the same bytes can be declared in either
    // colour order.
    BITMAP_SetPixelFormat(image, bpp, 0, rmask, gmask, bmask, 1);
    image->width = width;
    image->height = height;
    image->pitch = pitch;
    // The record gets its own copy, so a conversion in place can't alter the constant rows shared
    // by several tests. The bytes must number pitch times height, because that is how many Bytes
    // reads.
    image->pixels = static_cast<uint8_t*>(SYS_SAFEMALLOC(static_cast<uint32_t>(bytes.size())));
    memcpy(image->pixels, bytes.data(), bytes.size());
}

std::vector<uint8_t> Bytes(const gBITMAP& image) {
    return std::vector<uint8_t>(image.pixels, image.pixels + static_cast<size_t>(image.pitch) * image.height);
}

// Two rows of three blue, green, red pixels, padded to 12 bytes.
const std::vector<uint8_t> kBgrRows = {3,  2,  1,  6,  5,  4,  9,  8,  7,  0xEE, 0xEE, 0xEE,
                                       13, 12, 11, 16, 15, 14, 19, 18, 17, 0xEE, 0xEE, 0xEE};

// The first block converts a picture onto itself, the second into another record, which must leave
// the source as it was. Red and blue change places, so 3, 2, 1 becomes 1, 2, 3.
TEST_F(OpenGLUtil, ConvertsIntoTheOpenGlLayouts) {
    {
        Picture picture;
        Fill(&picture.image, 24, 0xFF0000, 0x00FF00, 0x0000FF, 3, 2, 12, kBgrRows);
        EXPECT_EQ(gluConvertgBITMAP(&picture.image, &picture.image, GL_RGB, 1), 0);
        const gBITMAP& image = picture.image;
        EXPECT_EQ(image.bpp, 24u);
        EXPECT_EQ(image.amask, 0u);
        EXPECT_EQ(image.rmask, 0x0000FFu);
        EXPECT_EQ(image.bmask, 0xFF0000u);
        // Three pixels of 3 bytes with no padding: the 0xEE bytes that filled each row up to 12
        // are gone.
        EXPECT_EQ(image.pitch, 9);
        EXPECT_EQ(Bytes(image), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
    }
    {
        Picture source, target;
        Fill(&source.image, 24, 0xFF0000, 0x00FF00, 0x0000FF, 3, 2, 12, kBgrRows);
        EXPECT_EQ(gluConvertgBITMAP(&source.image, &target.image, GL_RGBA, 0), 0);
        EXPECT_EQ(Bytes(source.image), kBgrRows);
        EXPECT_EQ(target.image.bpp, 32u);
        // Again 12, but now as three pixels of 4 bytes and no padding. The added fourth byte is 0.
        EXPECT_EQ(target.image.pitch, 12);
        EXPECT_EQ(Bytes(target.image), (std::vector<uint8_t>{1,  2,  3,  0, 4,  5,  6,  0, 7,  8,  9,  0,
                                                             11, 12, 13, 0, 14, 15, 16, 0, 17, 18, 19, 0}));
    }
}

TEST_F(OpenGLUtil, UnknownFormatIsOfferedAndConvertsNothing) {
    // Answers the question in the message box with no, so the call returns to the test and the
    // program goes on. The result is 0, just as after a conversion, so only the unchanged picture
    // shows that nothing was done.
    ScopedEnv answer("VELVANOR_MESSAGEBOX", "no");
    Picture picture;
    Fill(&picture.image, 24, 0xFF0000, 0x00FF00, 0x0000FF, 3, 2, 12, kBgrRows);
    Outcome outcome = RunEngine([&] { EXPECT_EQ(gluConvertgBITMAP(&picture.image, &picture.image, GL_BGR, 1), 0); });
    EXPECT_FALSE(outcome.exited);
    EXPECT_EQ(outcome.ErrorText(), "gluConvertgBITMAP(): GL_FMTUNKNOWN Format\nExit the programm?");
    EXPECT_EQ(picture.image.bpp, 24u);
    EXPECT_EQ(Bytes(picture.image), kBgrRows);
}

// Alpha rows padded as BMP and TGA pictures pad them still line up.
TEST_F(OpenGLUtil, MergesAlphaIntoTheFourthByte) {
    Picture image, alpha;
    Fill(&image.image, 32, 0x0000FF, 0x00FF00, 0xFF0000, 3, 2, 12, std::vector<uint8_t>(24, 0x10));
    Fill(&alpha.image, 8, 0, 0, 0, 3, 2, 4, {0xA1, 0xA2, 0xA3, 0xEE, 0xB1, 0xB2, 0xB3, 0xEE});
    EXPECT_EQ(gluMergeAlphagBITMAP(&image.image, &alpha.image, GL_RGBA), static_cast<GLenum>(GL_NO_ERROR));
    std::vector<uint8_t> fourth;
    // The fourth bytes of the six pixels lie at 3, 7 and so on up to 23.
    for (size_t i = 3; i < 24; i += 4) fourth.push_back(image.image.pixels[i]);
    EXPECT_EQ(fourth, (std::vector<uint8_t>{0xB1, 0xB2, 0xB3, 0xB1, 0xB2, 0xB3}));
    EXPECT_EQ(image.image.pixels[0], 0x10);
}

// An 8-bit alpha picture of the same size, a 32-bit image and GL_RGBA are what the merge accepts;
// each case departs from that in one point.
TEST_F(OpenGLUtil, MergeRefusesWhatDoesNotFit) {
    const struct {
        const char* what;
        uint32_t imageBpp, alphaBpp;
        int alphaWidth, alphaHeight;
        GLenum format;
    } cases[] = {
        {"alpha of 24 bits", 32, 24, 3, 2, GL_RGBA}, {"format GL_RGB", 32, 8, 3, 2, GL_RGB},
        {"other width", 32, 8, 4, 2, GL_RGBA},       {"other height", 32, 8, 3, 1, GL_RGBA},
        {"image of 24 bits", 24, 8, 3, 2, GL_RGBA},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Picture image, alpha;
        // Rows without padding: 12 bytes for the 32-bit image, 9 for the 24-bit one.
        const int pitch = static_cast<int>(c.imageBpp / 8) * 3;
        Fill(&image.image, c.imageBpp, 0x0000FF, 0x00FF00, 0xFF0000, 3, 2, pitch, std::vector<uint8_t>(2 * pitch, 7));
        const int alphaPitch = static_cast<int>(c.alphaBpp / 8) * c.alphaWidth;
        Fill(&alpha.image, c.alphaBpp, 0, 0, 0, c.alphaWidth, c.alphaHeight, alphaPitch,
             std::vector<uint8_t>(static_cast<size_t>(alphaPitch) * c.alphaHeight, 0xFF));
        EXPECT_EQ(gluMergeAlphagBITMAP(&image.image, &alpha.image, c.format), static_cast<GLenum>(GL_INVALID_VALUE));
        // The image holds 7 throughout and the alpha 0xFF, so a refusal that had already written
        // some alpha would show.
        EXPECT_EQ(Bytes(image.image), std::vector<uint8_t>(2 * pitch, 7));
    }
}

}  // namespace
