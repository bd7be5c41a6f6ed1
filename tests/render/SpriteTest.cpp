// CSprite with a real context: drawing, blending, the texture cache and
// pictures after a new rendering context.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "RenderTestSupport.h"
#include "render/CSprite.h"

namespace {

class Sprite : public RenderTest {};

const Colour kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kWhite{255, 255, 255}, kBlack{0, 0, 0};

void DrawWhole(CSprite& sprite, float x0 = 0, float y0 = 0, float x1 = 1, float y1 = 1) {
    sprite.Begin();
    sprite.Draw(x0, y0, x1, y1);
    sprite.End();
}

// The four quadrants of "1.jpg" near the corners of the drawn area.
void ExpectQuadrants(const Screen& screen, int left, int top, int right, int bottom) {
    // Sampling 8 pixels inside the edges stays clear of filtering at the border; the far side
    // needs 9, as right is one past the last column: 800 - 9 = 791 mirrors 8.
    EXPECT_TRUE(Near(screen.At(left + 8, top + 8), kRed));
    EXPECT_TRUE(Near(screen.At(right - 9, top + 8), kGreen));
    EXPECT_TRUE(Near(screen.At(left + 8, bottom - 9), kBlue));
    EXPECT_TRUE(Near(screen.At(right - 9, bottom - 9), kWhite));
}

size_t TexNodes() {
    size_t count = 0;
    for (SYS_NODE* node = g_pTexNodeList->GetFirst(); node; node = node->pNext) count++;
    return count;
}

TEST_F(Sprite, DrawsThePictureUprightOverTheViewport) {
    CSprite sprite;
    ASSERT_EQ(sprite.Load("1.jpg", nullptr, GL_RGB5, 0), 1);
    sprite.Upload(0);
    EXPECT_EQ(sprite.m_nPixelWidth, 800);
    EXPECT_EQ(sprite.m_nPixelHeight, 600);
    EXPECT_EQ(sprite.m_pTexture->m_nTexWidth, 1024);
    EXPECT_FLOAT_EQ(sprite.m_fRelWidth, 1.0f);
    EXPECT_FLOAT_EQ(sprite.m_fRelHeight, 1.0f);
    DrawWhole(sprite);
    ExpectQuadrants(ReadScreen(), 0, 0, 800, 600);

    // Screen-relative placement, and the corner colours tint the picture.
    Clear(0, 0, 0);
    sprite.SetColor(0.5f, 0.5f, 1.0f, 1.0f);
    DrawWhole(sprite, 0.5f, 0.5f, 1.0f, 1.0f);
    Screen screen = ReadScreen();
    // The lower right quarter starts at (400, 300), so (390, 290) lies outside and (408, 308) is 8
    // pixels in. Red times (0.5, 0.5, 1) gives (128, 0, 0), white gives (128, 128, 255).
    EXPECT_TRUE(Near(screen.At(390, 290), kBlack));
    EXPECT_TRUE(Near(screen.At(408, 308), {128, 0, 0}));
    EXPECT_TRUE(Near(screen.At(791, 591), {128, 128, 255}));

    CSprite small;
    ASSERT_EQ(small.Load("640x480.jpg", nullptr, GL_RGB5, 0), 1);
    // Relative to the 800 x 600 screen: 640 / 800 and 480 / 600 are both 0.8.
    EXPECT_FLOAT_EQ(small.m_fRelWidth, 0.8f);
    EXPECT_FLOAT_EQ(small.m_fRelHeight, 0.8f);
}

TEST_F(Sprite, RgbaSpriteBlendsAndDiscardsTransparentTexels) {
    CSprite sprite, opaque;
    ASSERT_EQ(sprite.Load("alpha.png", nullptr, GL_RGB5, 0), 1);
    ASSERT_EQ(opaque.Load("1.jpg", nullptr, GL_RGB5, 0), 1);
    sprite.Upload(0);
    opaque.Upload(0);
    // A green background tells the two cases apart: a discarded texel leaves pure green, while
    // blue with alpha 128 gives 128 of blue and leaves 127 of the green.
    Clear(0, 1, 0);
    sprite.Begin();
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_TRUE(glIsEnabled(GL_ALPHA_TEST));
    GLint function = 0, source = 0, destination = 0;
    GLfloat reference = -1;
    glGetIntegerv(GL_ALPHA_TEST_FUNC, &function);
    glGetFloatv(GL_ALPHA_TEST_REF, &reference);
    glGetIntegerv(GL_BLEND_SRC, &source);
    glGetIntegerv(GL_BLEND_DST, &destination);
    EXPECT_EQ(function, GL_GREATER);
    EXPECT_EQ(reference, 0.0f);
    EXPECT_EQ(source, GL_SRC_ALPHA);
    EXPECT_EQ(destination, GL_ONE_MINUS_SRC_ALPHA);
    sprite.Draw(0, 0, 1, 1);
    sprite.End();
    Screen screen = ReadScreen();
    EXPECT_TRUE(Near(screen.At(100, 300), kGreen));
    EXPECT_TRUE(Near(screen.At(700, 300), {0, 127, 128}));

    // Coming after the blended sprite, this shows that Begin switches blending and the alpha test
    // off again for a picture without alpha.
    opaque.Begin();
    EXPECT_FALSE(glIsEnabled(GL_BLEND));
    EXPECT_FALSE(glIsEnabled(GL_ALPHA_TEST));
    opaque.Draw(0, 0, 1, 1);
    opaque.End();
    ExpectQuadrants(ReadScreen(), 0, 0, 800, 600);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
}

TEST_F(Sprite, SpritesOfOnePictureShareOneTexture) {
    LogCapture log;
    CSprite first, second;
    ASSERT_EQ(first.Load("1.jpg", nullptr, GL_RGB5, 0), 1);
    // The name differs only in case, so the cache has to match without regard to case; the log
    // then shows a single node, under the name of the first load.
    ASSERT_EQ(second.Load("1.JPG", nullptr, GL_RGB5, 0), 1);
    EXPECT_EQ(first.m_pTexture, second.m_pTexture);
    EXPECT_EQ(second.m_nPixelWidth, 800);
    EXPECT_EQ(log.Lines("Add TexNode"), std::vector<std::string>{"Add TexNode(1.jpg)"});
    EXPECT_EQ(TexNodes(), 1u);
    // Unload clears the sprite's pointer, so the address is kept here for the lookups; after the
    // last Unload it serves as a key and must not be dereferenced.
    GL3D_TEXTURE* texture = first.m_pTexture;
    first.Unload();
    EXPECT_FALSE(first.m_bLoaded);
    EXPECT_EQ(first.m_pTexture, nullptr);
    EXPECT_EQ(CSprite::FindSprite(&first), nullptr);
    EXPECT_TRUE(GL3D_TEXTURE::IsRegistered(texture));
    EXPECT_EQ(CSprite::FindTexNode("1.jpg", nullptr, 0), texture);
    second.Unload();
    EXPECT_FALSE(GL3D_TEXTURE::IsRegistered(texture));
    EXPECT_EQ(TexNodes(), 0u);
}

TEST_F(Sprite, CacheKeyIsNameAlphaNameAndMipmapFlag) {
    struct Request {
        const char* name;
        const char* alphaName;
        int internalFormat;
        int mipmap;
    };
    // The internal format is no part of the key: a request for GL_RGB8 gets the texture already
    // made with GL_RGB5. The mipmap flag and the presence of an alpha name, whichever request has
    // it, do separate textures.
    const struct {
        Request first, second;
        bool shared;
    } cases[] = {
        {{"1.jpg", nullptr, GL_RGB5, 0}, {"1.jpg", nullptr, GL_RGB5, 1}, false},
        {{"1.jpg", nullptr, GL_RGB5, 0}, {"1.jpg", nullptr, GL_RGB8, 0}, true},
        {{"256x256.jpg", "grey.jpg", GL_RGB5, 0}, {"256X256.jpg", "GREY.jpg", GL_RGB5, 0}, true},
        {{"256x256.jpg", "grey.jpg", GL_RGB5, 0}, {"256x256.jpg", nullptr, GL_RGB5, 0}, false},
        {{"256x256.jpg", nullptr, GL_RGB5, 0}, {"256x256.jpg", "grey.jpg", GL_RGB5, 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.second.name) + " " + (c.second.alphaName ? c.second.alphaName : "-") + " " +
                     std::to_string(c.second.mipmap));
        CSprite first, second;
        ASSERT_EQ(first.Load(c.first.name, c.first.alphaName, c.first.internalFormat, c.first.mipmap), 1);
        // Asked before the second load, when only the first texture is cached, so the lookup alone
        // has to give the answer that the second Load must agree with.
        EXPECT_EQ(CSprite::FindTexNode(c.second.name, c.second.alphaName, c.second.mipmap) == first.m_pTexture,
                  c.shared);
        ASSERT_EQ(second.Load(c.second.name, c.second.alphaName, c.second.internalFormat, c.second.mipmap), 1);
        EXPECT_EQ(first.m_pTexture == second.m_pTexture, c.shared);
        EXPECT_EQ(TexNodes(), c.shared ? 1u : 2u);
    }
    EXPECT_EQ(TexNodes(), 0u);
}

TEST_F(Sprite, UploadLeavesAnUploadedTextureAlone) {
    CSprite keeper, other;
    ASSERT_EQ(keeper.Load("1.jpg", nullptr, GL_RGB5, 0), 1);
    ASSERT_EQ(other.Load("1.jpg", nullptr, GL_RGB5, 0), 1);
    // Upload of a sprite takes 1 to keep the pixels and 0 to release them, the reverse of
    // GL3D_TEXTURE::Upload.
    keeper.Upload(1);
    GLuint name = keeper.m_pTexture->m_nTexID;
    ASSERT_NE(keeper.m_pTexture->m_pPixels, nullptr);
    // The shared texture is uploaded already, so this call changes nothing: a real upload with 0
    // would have released the pixels.
    other.Upload(0);
    EXPECT_EQ(other.m_pTexture->m_nTexID, name);
    EXPECT_NE(other.m_pTexture->m_pPixels, nullptr);
}

TEST_F(Sprite, FailedLoadLeavesTheSpriteUnloaded) {
    CSprite sprite;
    ASSERT_EQ(sprite.Load("1.jpg", nullptr, GL_RGB5, 0), 1);
    // With a limit of -1 no texture size fits, so the second load fails. The sprite doesn't fall
    // back on its first picture: the node count of 0 shows that this one is gone too.
    ReportedMaxTextureSize none(-1);
    EXPECT_EQ(sprite.Load("640x480.jpg", nullptr, GL_RGB5, 0), 0);
    EXPECT_FALSE(sprite.m_bLoaded);
    EXPECT_EQ(sprite.m_pTexture, nullptr);
    EXPECT_EQ(CSprite::FindSprite(&sprite), nullptr);
    EXPECT_EQ(TexNodes(), 0u);
}

// The show uploads with keep 0; Alt+Enter and back must keep its pictures,
// as must a picture whose pixels were kept.
TEST_F(Sprite, PicturesSurviveNewContexts) {
    CSprite kept, released;
    ASSERT_EQ(kept.Load("1.jpg", nullptr, GL_RGB5, 0), 1);
    ASSERT_EQ(released.Load("2.jpg", nullptr, GL_RGB5, 0), 1);
    kept.Upload(1);
    released.Upload(0);
    DrawWhole(kept, 0, 0, 0.5f, 1);
    DrawWhole(released, 0.5f, 0, 1, 1);
    const Screen before = ReadScreen();
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round == 0 ? "windowed" : "full screen");
        ASSERT_TRUE(ToggleContext());
        DrawWhole(kept, 0, 0, 0.5f, 1);
        DrawWhole(released, 0.5f, 0, 1, 1);
        Screen screen = ReadScreen();
        // The kept picture covers the left half only, hence the right edge of 400; (600, 300) is
        // the middle of the other half.
        ExpectQuadrants(screen, 0, 0, 400, 600);
        EXPECT_TRUE(Near(screen.At(600, 300), {250, 200, 0}));
        EXPECT_EQ(released.m_pTexture->m_pPixels, nullptr);
    }
    EXPECT_TRUE(s_device->m_bFullScreen);
    // Compared byte for byte, without a tolerance: the last round is full screen again, like the
    // picture taken before the loop.
    EXPECT_TRUE(ReadScreen().rgb == before.rgb) << "the pictures changed after Alt+Enter and back";
}

}  // namespace
