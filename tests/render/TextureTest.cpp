// GL3D_TEXTURE with a real context: preparation of the pixels, upload,
// the registry and new rendering contexts.
#include <GL/gl.h>
#include <GL/glu.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ImageTestSupport.h"
#include "RenderTestSupport.h"
#include "TestSupport.h"
#include "files/Sys_File.h"
#include "render/GL3D_Preload.h"
#include "render/GL3D_Texture.h"
#include "render/OpenGLUtil.h"
#include "system/System.h"

namespace {

class Texture : public RenderTest {};

// Goes by the layout in memory, m_nPixelFormat, not by m_nFormat: a rescaled picture without alpha
// has GL_RGB as its format but 4-byte pixels.
int Channels(const GL3D_TEXTURE& texture) { return texture.m_nPixelFormat == GL_RGBA ? 4 : 3; }

// A level of texture name's image as OpenGL holds it, read as format.
std::vector<unsigned char> LevelImage(GLuint name, GLenum format, int level) {
    // Leaves the texture bound. A level that doesn't exist has width and height 0, so the image
    // comes back empty.
    glBindTexture(GL_TEXTURE_2D, name);
    GLint width = 0, height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &height);
    std::vector<unsigned char> image(static_cast<size_t>(width) * height * (format == GL_RGBA ? 4 : 3));
    // Small levels need this: a row of two 3-byte pixels is 6 bytes, which the default alignment
    // of 4 would stretch to 8, past the size reckoned above.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, level, format, GL_UNSIGNED_BYTE, image.data());
    return image;
}

// The texture's image in the layout of its pixels.
std::vector<unsigned char> TextureImage(const GL3D_TEXTURE& texture, int level = 0) {
    return LevelImage(texture.m_nTexID, static_cast<GLenum>(texture.m_nPixelFormat), level);
}

// Needs the pixels still in memory, so it may be called before a releasing Upload(1) but not after
// it. A rescaled 1024 x 1024 picture gives 1024 * 1024 * 4 = 4194304 bytes.
std::vector<unsigned char> Pixels(const GL3D_TEXTURE& texture) {
    return std::vector<unsigned char>(
        texture.m_pPixels, texture.m_pPixels + texture.m_nTexWidth * texture.m_nTexHeight * Channels(texture));
}

// The picture as the engine reads it, in 3-byte pixels at its own size.
std::vector<uint8_t> ReadRgb(const char* name, int* width, int* height) {
    SYS_FILE* file = SYSFILE_Create();
    file->Open(name);
    gBITMAP image{};
    BITMAP_Load(file, &image);
    file->Close();
    delete file;
    // Converts in place, source and target being one image. The rows are then copied as packed
    // 3-byte pixels before BITMAP_Free gives the image up.
    gluConvertgBITMAP(&image, &image, GL_RGB, 1);
    *width = image.width;
    *height = image.height;
    std::vector<uint8_t> pixels(image.pixels, image.pixels + static_cast<size_t>(image.width) * image.height * 3);
    BITMAP_Free(&image);
    return pixels;
}

GLint TextureParameter(const GL3D_TEXTURE& texture, GLenum name) {
    glBindTexture(GL_TEXTURE_2D, texture.m_nTexID);
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
    return value;
}

GLint LevelParameter(const GL3D_TEXTURE& texture, int level, GLenum name) {
    glBindTexture(GL_TEXTURE_2D, texture.m_nTexID);
    GLint value = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, name, &value);
    return value;
}

// The largest difference between one channel of packed pixels and a plain
// picture's channel.
int ChannelDifference(const std::vector<unsigned char>& pixels, int stride, int channel, const Rgb& reference,
                      int referenceChannel) {
    int worst = 0;
    const size_t count = pixels.size() / stride;
    for (size_t i = 0; i < count; i++) {
        // stride is the bytes per packed pixel: channel 3 of pixel 2 in 4-byte pixels is byte 11.
        // The cast keeps a reference byte of 200 from being read as -56 where char is signed.
        int difference = abs(pixels[i * stride + channel] -
                             static_cast<unsigned char>(reference.bytes[i * reference.channels + referenceChannel]));
        worst = std::max(worst, difference);
    }
    return worst;
}

// The address an allocation line names ("" when none), and the line
// without it.
std::string AddressIn(const std::string& line) {
    // "Allocating 16 bytes 0x1f0" gives "0x1f0" here and "Allocating 16 bytes" from
    // WithoutAddress. Everything after the space counts as address, so it has to be the end of the
    // line.
    size_t at = line.find(" 0x");
    return at == std::string::npos ? "" : line.substr(at + 1);
}

std::string WithoutAddress(const std::string& line) {
    size_t at = line.find(" 0x");
    return at == std::string::npos ? line : line.substr(0, at);
}

// The log lines of files, memory and rescaling, with the addresses left out.
std::vector<std::string> TextureWork(const LogCapture& log) {
    // Addresses differ from run to run, so without them two logs can be compared line by line.
    // rfind with position 0 tests for a beginning; the Open lines may carry the text anywhere.
    std::vector<std::string> work;
    for (const std::string& line : log.Lines(""))
        if (line.rfind("Allocating", 0) == 0 || line.rfind("Free memory", 0) == 0 || line.rfind("Texture", 0) == 0 ||
            line.find("::Open(") != std::string::npos)
            work.push_back(WithoutAddress(line));
    return work;
}

struct RescaleCase {
    const char* file;
    GLint limit;  // 0: the context's own
    int texWidth, texHeight;
    const char* logLine;  // null: nothing logged
};

TEST_F(Texture, RescalesToPowerOfTwoSidesWithinTheLimit) {
    // The sides are rounded up separately, 640 to 1024 and 480 to 512, and then held to the limit:
    // with 512, both 1024 sides of "1.jpg" become 512. A picture whose sides are powers of two
    // already isn't rescaled, so no rescale is logged.
    const RescaleCase cases[] = {
        {"1.jpg", 0, 1024, 1024, "Texture rescale(1.jpg) -> old(800 x 600), new(1024 x 1024)"},
        {"640x480.jpg", 0, 1024, 512, "Texture rescale(640x480.jpg) -> old(640 x 480), new(1024 x 512)"},
        {"256x256.jpg", 0, 256, 256, nullptr},
        {"1.jpg", 512, 512, 512, "Texture rescale(1.jpg) -> old(800 x 600), new(512 x 512)"},
        {"640x480.jpg", 256, 256, 256, "Texture rescale(640x480.jpg) -> old(640 x 480), new(256 x 256)"},
    };
    for (const RescaleCase& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " limit " + std::to_string(c.limit));
        ReportedMaxTextureSize limit(c.limit);
        LogCapture log;
        GL3D_TEXTURE texture;
        ASSERT_EQ(texture.Load(c.file, GL_RGB8, 0, nullptr), 1);
        Rgb reference = ReferenceDecode(Fixture(c.file), "RGB");
        EXPECT_EQ(texture.m_nImageWidth, reference.width);
        EXPECT_EQ(texture.m_nImageHeight, reference.height);
        EXPECT_EQ(texture.m_nTexWidth, c.texWidth);
        EXPECT_EQ(texture.m_nTexHeight, c.texHeight);
        EXPECT_STREQ(texture.m_pszFile, c.file);
        std::vector<std::string> lines = log.Lines("Texture rescale");
        if (c.logLine)
            EXPECT_EQ(lines, std::vector<std::string>{c.logLine});
        else
            EXPECT_TRUE(lines.empty());
        // The rescaled pixels' block is logged at the size of 3-byte pixels,
        // whatever their layout in memory.
        const std::vector<std::string> work = TextureWork(log);
        // For 1024 x 1024 this is 1024 * 1024 * 3 + 4 = 3145732 bytes, although the pixels take
        // 4194304 when stored 4 bytes each.
        const std::string block = "Allocating " + std::to_string(c.texWidth * c.texHeight * 3 + 4) + " bytes";
        if (c.logLine) {
            EXPECT_EQ(std::count(work.begin(), work.end(), block), 1);
        }
        ASSERT_EQ(texture.Upload(0), 1);
        EXPECT_EQ(LevelParameter(texture, 0, GL_TEXTURE_WIDTH), c.texWidth);
        EXPECT_EQ(LevelParameter(texture, 0, GL_TEXTURE_HEIGHT), c.texHeight);
        // Upload(0) left the pixels in memory to compare with. GL_RGB8 holds 8 bits a channel, so
        // the bytes match exactly; a texture without alpha, read as GL_RGBA, gives 255, which the
        // fourth byte of the rescaled pixels must equal.
        EXPECT_EQ(TextureImage(texture), Pixels(texture));
    }
}

TEST_F(Texture, RescaleStretchesTheWholePicture) {
    GL3D_TEXTURE texture;
    ASSERT_EQ(texture.Load("640x480.jpg", GL_RGB5, 0, nullptr), 1);
    auto at = [&](int x, int y) {
        const uint8_t* p = texture.m_pPixels + Channels(texture) * (y * texture.m_nTexWidth + x);
        return Colour{p[0], p[1], p[2]};
    };
    // Four texels in from the corners of the 1024 x 512 texture: 1023 - 4 = 1019 and 511 - 4 =
    // 507. Were the picture padded instead of stretched, the right and lower corners would miss
    // their colours.
    EXPECT_TRUE(Near(at(4, 4), {255, 0, 0}));
    EXPECT_TRUE(Near(at(1019, 4), {0, 255, 0}));
    EXPECT_TRUE(Near(at(4, 507), {0, 0, 255}));
    EXPECT_TRUE(Near(at(1019, 507), {255, 255, 255}));
}

// A rescaled picture's pixels come out 4 bytes each, for the faster upload,
// yet make the texture that GLU's rescale of its 3-byte pixels makes, texel
// for texel; the picture stays one without alpha (drawn without blending).
TEST_F(Texture, RescaledPixelsMakeTheTextureOfGlusRescale) {
    int width = 0, height = 0;
    const std::vector<uint8_t> picture = ReadRgb("1.jpg", &width, &height);
    std::vector<uint8_t> scaled(1024 * 1024 * 3);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    ASSERT_EQ(gluScaleImage(GL_RGB, width, height, GL_UNSIGNED_BYTE, picture.data(), 1024, 1024, GL_UNSIGNED_BYTE,
                            scaled.data()),
              0);
    const struct {
        GLint internalFormat;
        int mipmap;
    } cases[] = {{GL_RGB5, 0}, {GL_RGB8, 0}, {GL_RGB5, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE("internal format " + std::to_string(c.internalFormat) + ", mipmap " + std::to_string(c.mipmap));
        GL3D_TEXTURE texture;
        ASSERT_EQ(texture.Load("1.jpg", c.internalFormat, c.mipmap, nullptr), 1);
        ASSERT_EQ(texture.Upload(1), 1);
        // The two formats part here: m_nFormat says that the picture has no alpha, m_nPixelFormat
        // that a pixel takes 4 bytes in memory.
        EXPECT_EQ(texture.m_nFormat, GL_RGB);
        EXPECT_EQ(texture.m_nPixelFormat, GL_RGBA);
        EXPECT_EQ(LevelParameter(texture, 0, GL_TEXTURE_INTERNAL_FORMAT), c.internalFormat);
        GLuint reference = 0;
        glGenTextures(1, &reference);
        // The reference goes through the same internal format, so the loss to GL_RGB5 is the same
        // on both sides and the texels can be compared exactly.
        glBindTexture(GL_TEXTURE_2D, reference);
        if (c.mipmap)
            gluBuild2DMipmaps(GL_TEXTURE_2D, c.internalFormat, 1024, 1024, GL_RGB, GL_UNSIGNED_BYTE, scaled.data());
        else
            glTexImage2D(GL_TEXTURE_2D, 0, c.internalFormat, 1024, 1024, 0, GL_RGB, GL_UNSIGNED_BYTE, scaled.data());
        // The flag doubles as the last level compared: 0 checks the base image, 1 also the first
        // mipmap.
        for (int level = 0; level <= c.mipmap; level++)
            EXPECT_TRUE(LevelImage(texture.m_nTexID, GL_RGB, level) == LevelImage(reference, GL_RGB, level))
                << "level " << level;
        glDeleteTextures(1, &reference);
    }
}

// internalFormat is what Load is asked for, internalUsed what the texture ends up with; a null
// alphaFileKept means that no alpha file name stays in the texture.
struct FormatCase {
    const char* file;
    const char* alphaFile;
    int internalFormat;
    GLint format, internalUsed;
    const char* alphaFileKept;
};

TEST_F(Texture, AlphaChannelChoosesTheLayoutAndInternalFormat) {
    // Alpha turns GL_RGB5 into GL_RGBA4, and 3 or GL_RGB8 into GL_RGBA8; without alpha the
    // requested format stays.
    const FormatCase cases[] = {
        {"alpha.png", nullptr, GL_RGB5, GL_RGBA, GL_RGBA4, nullptr},
        {"alpha.png", nullptr, 3, GL_RGBA, GL_RGBA8, nullptr},
        {"alpha.png", "grey.jpg", GL_RGB5, GL_RGBA, GL_RGBA4, nullptr},  // its own alpha comes first
        {"256x256.jpg", nullptr, GL_RGB5, GL_RGB, GL_RGB5, nullptr},
        {"256x256.jpg", nullptr, GL_RGB8, GL_RGB, GL_RGB8, nullptr},
        {"256x256.jpg", "grey.jpg", GL_RGB5, GL_RGBA, GL_RGBA4, "grey.jpg"},
        {"256x256.jpg", "grey.jpg", GL_RGB8, GL_RGBA, GL_RGBA8, "grey.jpg"},
    };
    for (const FormatCase& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " + " + (c.alphaFile ? c.alphaFile : "none") + ", " +
                     std::to_string(c.internalFormat));
        GL3D_TEXTURE texture;
        ASSERT_EQ(texture.Load(c.file, c.internalFormat, 0, c.alphaFile), 1);
        EXPECT_EQ(texture.m_nFormat, c.format);
        EXPECT_EQ(texture.m_nInternalFormat, c.internalUsed);
        if (c.alphaFileKept)
            EXPECT_STREQ(texture.m_pszAlphaFile, c.alphaFileKept);
        else
            EXPECT_EQ(texture.m_pszAlphaFile, nullptr);
        ASSERT_EQ(texture.Upload(1), 1);
        EXPECT_EQ(LevelParameter(texture, 0, GL_TEXTURE_INTERNAL_FORMAT), c.internalUsed);
    }
}

TEST_F(Texture, AlphaComesFromThePictureOrTheAlphaPicture) {
    // At 256 x 256 nothing is rescaled, so pixel i of the texture is pixel i of the decoded file.
    Rgb colour = ReferenceDecode(Fixture("256x256.jpg"), "RGB");
    Rgb grey = ReferenceDecode(Fixture("grey.jpg"), "RGB");
    Rgb png = ReferenceDecode(Fixture("alpha.png"), "RGBA");
    {
        GL3D_TEXTURE texture;
        ASSERT_EQ(texture.Load("256x256.jpg", 3, 0, "grey.jpg"), 1);
        std::vector<unsigned char> pixels = Pixels(texture);
        // JPEG decoders may round differently, hence a difference of up to 2; the PNG below is
        // lossless and has to match exactly.
        for (int channel = 0; channel < 3; channel++)
            EXPECT_LE(ChannelDifference(pixels, 4, channel, colour, channel), 2) << "channel " << channel;
        EXPECT_LE(ChannelDifference(pixels, 4, 3, grey, 0), 2);
    }
    {
        GL3D_TEXTURE texture;
        ASSERT_EQ(texture.Load("alpha.png", 3, 0, nullptr), 1);
        std::vector<unsigned char> pixels = Pixels(texture);
        std::vector<unsigned char> expected(png.bytes.begin(), png.bytes.end());
        EXPECT_EQ(pixels, expected);
    }
    // An alpha picture of another size leaves the alpha 0 throughout.
    {
        GL3D_TEXTURE texture;
        ASSERT_EQ(texture.Load("256x256.jpg", 3, 0, "narrowgrey.jpg"), 1);
        EXPECT_EQ(texture.m_nFormat, GL_RGBA);
        std::vector<unsigned char> pixels = Pixels(texture);
        int nonZero = 0;
        // Alpha is bytes 3, 7, 11 and so on; the comparison adds 1 for a non-zero one.
        for (size_t i = 3; i < pixels.size(); i += 4) nonZero += pixels[i] != 0;
        EXPECT_EQ(nonZero, 0);
    }
}

TEST_F(Texture, MipmapsOnlyForFlagOne) {
    // Flag 2 behaves like 0. With flag 1, level 1 is half of 1024; a width of 0 means that the
    // level was never defined.
    const struct {
        int flag;
        GLint minFilter;
        GLint level1Width;
    } cases[] = {{0, GL_LINEAR, 0}, {1, GL_LINEAR_MIPMAP_LINEAR, 512}, {2, GL_LINEAR, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE("mipmap flag " + std::to_string(c.flag));
        GL3D_TEXTURE texture;
        ASSERT_EQ(texture.Load("1.jpg", GL_RGB5, c.flag, nullptr), 1);
        ASSERT_EQ(texture.Upload(1), 1);
        EXPECT_EQ(TextureParameter(texture, GL_TEXTURE_MIN_FILTER), c.minFilter);
        EXPECT_EQ(TextureParameter(texture, GL_TEXTURE_MAG_FILTER), GL_LINEAR);
        EXPECT_EQ(TextureParameter(texture, GL_TEXTURE_WRAP_S), GL_REPEAT);
        EXPECT_EQ(TextureParameter(texture, GL_TEXTURE_WRAP_T), GL_REPEAT);
        EXPECT_EQ(LevelParameter(texture, 1, GL_TEXTURE_WIDTH), c.level1Width);
    }
}

TEST_F(Texture, UploadReleasesOrKeepsThePixels) {
    GL3D_TEXTURE texture;
    // Without pixels Upload has nothing to send and returns 0; the last call of the test meets the
    // same case after the pixels are released.
    EXPECT_EQ(texture.Upload(0), 0);
    EXPECT_FALSE(texture.m_bUploaded);
    ASSERT_EQ(texture.Load("256x256.jpg", GL_RGB5, 0, nullptr), 1);
    ASSERT_EQ(texture.Upload(0), 1);
    GLuint first = texture.m_nTexID;
    EXPECT_NE(texture.m_pPixels, nullptr);
    GLint alignment = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    EXPECT_EQ(alignment, 1);
    // The argument 1 releases the pixels. Uploading again while they are there is allowed and
    // gives the texture a new name.
    ASSERT_EQ(texture.Upload(1), 1);
    EXPECT_NE(texture.m_nTexID, first);
    EXPECT_EQ(texture.m_pPixels, nullptr);
    EXPECT_TRUE(texture.m_bUploaded);
    EXPECT_EQ(texture.Upload(1), 0);
}

// The prompts answered No: the program goes on and the texture counts as
// uploaded.
TEST_F(Texture, UploadErrorsAreOffered) {
    ScopedEnv answer("VELVANOR_MESSAGEBOX", "no");
    const struct {
        int mipmap;
        // A pointer to member picks the field to spoil: an unknown internal format makes the plain
        // upload report an invalid value, an unknown pixel format makes gluBuild2DMipmaps report
        // an invalid enumerant.
        int32_t GL3D_TEXTURE::*field;
        const char* text;
    } cases[] = {
        {0, &GL3D_TEXTURE::m_nInternalFormat, "GL3D_TEXTURE::Upload(256x256.jpg)::invalid value\nExit the programm?"},
        {1, &GL3D_TEXTURE::m_nPixelFormat,
         "GL3D_TEXTURE::Upload()::gluBuild2DMipmaps()::invalid enumerant\nExit the programm?"},
    };
    for (const auto& c : cases) {
        GL3D_TEXTURE texture;
        ASSERT_EQ(texture.Load("256x256.jpg", GL_RGB5, c.mipmap, nullptr), 1);
        texture.*c.field = 0x1234;
        int result = -1;
        // RunEngine tells whether the call ended the program and what error text it showed; the
        // answer set above is what makes it carry on.
        Outcome outcome = RunEngine([&] { result = texture.Upload(1); });
        EXPECT_FALSE(outcome.exited);
        EXPECT_EQ(outcome.ErrorText(), c.text);
        EXPECT_EQ(result, 1);
        EXPECT_TRUE(texture.m_bUploaded);
        EXPECT_EQ(texture.m_pPixels, nullptr);
    }
}

TEST_F(Texture, RegistryHoldsLoadedTexturesInOrder) {
    EXPECT_TRUE(SYS_IsResponder(GL3D_TEXTURE::OnTextureDisplayMode));
    EXPECT_TRUE(SYS_IsResponder(GL3D_TEXTURE::OnTextureShutdown));
    // Built in one order and loaded in the other, since registration comes with Load, not with the
    // constructor: the list has to read second, first.
    auto* first = new GL3D_TEXTURE;
    auto* second = new GL3D_TEXTURE;
    EXPECT_FALSE(GL3D_TEXTURE::IsRegistered(first));
    ASSERT_EQ(second->Load("256x256.jpg", GL_RGB5, 0, nullptr), 1);
    ASSERT_EQ(first->Load("640x480.jpg", GL_RGB5, 0, nullptr), 1);
    std::vector<void*> order;
    for (SYS_NODE* node = g_pTextureList->GetFirst(); node; node = node->pNext) order.push_back(node->pData);
    EXPECT_EQ(order, (std::vector<void*>{second, first}));
    delete second;
    // The pointer is only looked up here, not followed: the object is gone.
    EXPECT_FALSE(GL3D_TEXTURE::IsRegistered(second));
    EXPECT_TRUE(GL3D_TEXTURE::IsRegistered(first));
    delete first;
    EXPECT_TRUE(g_pTextureList->IsEmpty());
}

// A context that offers no usable size cannot take the picture.
TEST_F(Texture, FailedPreparationIsNotRegistered) {
    GL3D_TEXTURE texture;
    // Loaded before the limit is set to -1, so the failing loads below meet one texture that is
    // registered and one that isn't yet.
    ASSERT_EQ(texture.Load("256x256.jpg", GL_RGB5, 0, nullptr), 1);
    ReportedMaxTextureSize none(-1);
    GL3D_TEXTURE failed;
    EXPECT_EQ(failed.Load("640x480.jpg", GL_RGB5, 0, nullptr), 0);
    EXPECT_FALSE(GL3D_TEXTURE::IsRegistered(&failed));
    EXPECT_EQ(failed.m_pszFile, nullptr);
    // A texture loaded again keeps its name and registration when the new
    // picture fails.
    EXPECT_EQ(texture.Load("640x480.jpg", GL_RGB5, 0, nullptr), 0);
    EXPECT_STREQ(texture.m_pszFile, "256x256.jpg");
    EXPECT_TRUE(GL3D_TEXTURE::IsRegistered(&texture));
}

TEST_F(Texture, ShutdownDestroysEveryTexture) {
    // On the heap and not deleted here, because the shutdown responder deletes the listed textures
    // itself.
    auto* kept = new GL3D_TEXTURE;
    auto* released = new GL3D_TEXTURE;
    ASSERT_EQ(kept->Load("256x256.jpg", GL_RGB5, 0, nullptr), 1);
    ASSERT_EQ(released->Load("1.jpg", GL_RGB5, 0, nullptr), 1);
    kept->Upload(0);
    released->Upload(1);
    // Taken down now, as the objects can't be read after the shutdown.
    GLuint names[] = {kept->m_nTexID, released->m_nTexID};
    GL3D_TEXTURE::OnTextureShutdown(nullptr);
    EXPECT_EQ(g_pTextureList, nullptr);
    for (GLuint name : names) EXPECT_FALSE(glIsTexture(name)) << name;
    // Constructing a texture makes the list anew, before any Load.
    GL3D_TEXTURE texture;
    ASSERT_NE(g_pTextureList, nullptr);
    ASSERT_EQ(texture.Load("256x256.jpg", GL_RGB5, 0, nullptr), 1);
    EXPECT_TRUE(GL3D_TEXTURE::IsRegistered(&texture));
}

// Alt+Enter and back: two new contexts. Kept pixels are uploaded again;
// released ones are prepared again from the kept bytes of their files (the
// file source has none of them any more), uploaded and released.
TEST_F(Texture, NewContextGetsEveryTextureAgain) {
    // The expected ones keep their pixels and so take the plain way of uploading again; the
    // released ones beside them have to be rebuilt from file bytes and give the same image.
    GL3D_TEXTURE kept, released, releasedWithAlphaFile, releasedRescaled, expected, expectedWithAlphaFile,
        expectedRescaled;
    ASSERT_EQ(kept.Load("640x480.jpg", GL_RGB8, 0, nullptr), 1);
    ASSERT_EQ(released.Load("alpha.png", GL_RGB5, 1, nullptr), 1);
    ASSERT_EQ(releasedWithAlphaFile.Load("256x256.jpg", GL_RGB8, 0, "grey.jpg"), 1);
    ASSERT_EQ(expected.Load("alpha.png", GL_RGB5, 1, nullptr), 1);
    ASSERT_EQ(expectedWithAlphaFile.Load("256x256.jpg", GL_RGB8, 0, "grey.jpg"), 1);
    ASSERT_EQ(releasedRescaled.Load("1.jpg", GL_RGB5, 0, nullptr), 1);
    ASSERT_EQ(expectedRescaled.Load("1.jpg", GL_RGB5, 0, nullptr), 1);
    kept.Upload(0);
    released.Upload(1);
    releasedWithAlphaFile.Upload(1);
    expected.Upload(0);
    expectedWithAlphaFile.Upload(0);
    releasedRescaled.Upload(1);
    expectedRescaled.Upload(0);
    // With the source moved away from the fixture directory, a texture that tried to read its file
    // again couldn't find it.
    SYSFILE_ChangeDisk(SYSFILE_DISK_MEMORY, nullptr);
    for (int round = 0; round < 2; round++) {
        SCOPED_TRACE(round == 0 ? "windowed" : "full screen");
        // The log has to open before the toggle, for it is the toggle that rebuilds the textures.
        LogCapture log;
        ASSERT_TRUE(ToggleContext());
        EXPECT_TRUE(log.Lines("::Open(").empty());
        EXPECT_TRUE(log.Lines("Texture rescale(640x480.jpg)").empty());
        // One line though two textures come from "1.jpg": expectedRescaled still has its rescaled
        // pixels, and only releasedRescaled is prepared again.
        EXPECT_EQ(log.Lines("Texture rescale(1.jpg)"),
                  std::vector<std::string>{"Texture rescale(1.jpg) -> old(800 x 600), new(1024 x 1024)"});
        EXPECT_TRUE(kept.m_bUploaded);
        EXPECT_TRUE(glIsTexture(kept.m_nTexID));
        EXPECT_EQ(TextureImage(kept), Pixels(kept));
        EXPECT_TRUE(released.m_bUploaded);
        EXPECT_EQ(released.m_pPixels, nullptr);
        ASSERT_TRUE(glIsTexture(released.m_nTexID));
        EXPECT_EQ(TextureImage(released), TextureImage(expected));
        EXPECT_EQ(LevelParameter(released, 0, GL_TEXTURE_INTERNAL_FORMAT), GL_RGBA4);
        // Half of the 256 texels of level 0: the mipmaps are rebuilt as well.
        EXPECT_EQ(LevelParameter(released, 1, GL_TEXTURE_WIDTH), 128);
        EXPECT_EQ(releasedWithAlphaFile.m_pPixels, nullptr);
        EXPECT_EQ(TextureImage(releasedWithAlphaFile), TextureImage(expectedWithAlphaFile));
        EXPECT_EQ(releasedRescaled.m_pPixels, nullptr);
        EXPECT_EQ(TextureImage(releasedRescaled), TextureImage(expectedRescaled));
    }
    // Later tests load by name, and the source is otherwise set only once per suite, so it has to
    // go back to the fixture directory here.
    SYSFILE_ChangeDisk(SYSFILE_DISK_HOST, Fixture("").c_str());
    EXPECT_TRUE(s_device->m_bFullScreen);
}

// The names of the lost context go, and the display-mode responder runs.
void NewContextForTextures() {
    // Stands in for a lost context without toggling the device: the texture names go while the
    // objects still count as uploaded, and the responder gives them new ones.
    for (SYS_NODE* node = g_pTextureList->GetFirst(); node; node = node->pNext) {
        auto* texture = static_cast<GL3D_TEXTURE*>(node->pData);
        if (texture && texture->m_bUploaded) glDeleteTextures(1, &texture->m_nTexID);
    }
    GL3D_TEXTURE::OnTextureDisplayMode(nullptr);
}

// Released textures are prepared aside for a new context, yet the log reads
// as if each had been read, rescaled and uploaded in its turn: six textures
// log six copies of what one logs alone, each freeing only what it
// allocated.
TEST_F(Texture, NewContextLogsEachTextureInItsTurn) {
    SYSFILE_ChangeDisk(SYSFILE_DISK_MEMORY, nullptr);
    std::vector<std::unique_ptr<GL3D_TEXTURE>> textures;
    // The host disk is in place just for Load. Upload(1) then releases the pixels, so a new
    // context has to prepare this texture from the bytes it kept.
    auto add = [&](int count) {
        for (int i = 0; i < count; i++) {
            textures.emplace_back(new GL3D_TEXTURE);
            SYSFILE_ChangeDisk(SYSFILE_DISK_HOST, Fixture("").c_str());
            ASSERT_EQ(textures.back()->Load("1.jpg", GL_RGB5, 0, nullptr), 1);
            SYSFILE_ChangeDisk(SYSFILE_DISK_MEMORY, nullptr);
            textures.back()->Upload(1);
        }
    };
    add(1);
    std::vector<std::string> alone;
    {
        LogCapture log;
        NewContextForTextures();
        alone = TextureWork(log);
    }
    ASSERT_FALSE(alone.empty());
    add(5);
    LogCapture log;
    NewContextForTextures();
    std::vector<std::string> expected;
    // Textures prepared side by side could mix their lines; a match with six copies in a row rules
    // that out.
    for (int i = 0; i < 6; i++) expected.insert(expected.end(), alone.begin(), alone.end());
    EXPECT_EQ(TextureWork(log), expected);
    // Each texture's lines, from its first allocation to the release after
    // its rescale line, free only blocks allocated among them.
    std::vector<std::string> mine;
    bool rescaled = false;
    // Follows one texture at a time. Allocations collect in mine, a line without an address can
    // only set the rescale flag, and the first release after that flag ends the texture's share:
    // mine is emptied, so the next texture can't free a block of the one before unnoticed.
    for (const std::string& line : log.Lines("")) {
        const std::string address = AddressIn(line);
        if (address.empty()) {
            rescaled = rescaled || line.rfind("Texture rescale", 0) == 0;
            continue;
        }
        if (line.rfind("Allocating", 0) == 0) mine.push_back(address);
        if (line.rfind("Free memory", 0) == 0) {
            EXPECT_NE(std::find(mine.begin(), mine.end(), address), mine.end()) << line;
            if (rescaled) mine.clear(), rescaled = false;
        }
    }
    for (const auto& texture : textures) EXPECT_TRUE(texture->m_bUploaded);
    SYSFILE_ChangeDisk(SYSFILE_DISK_HOST, Fixture("").c_str());
}

// Pictures named beforehand are read ahead and prepared aside: the same
// textures and the same log as loading them one by one; a load that is not
// the next of the list (another picture, an alpha picture, another format)
// goes its usual way in between.
TEST_F(Texture, PreloadedPicturesAreLoadedAsInTheirTurn) {
    const char* names[] = {"1.jpg", "640x480.jpg", "alpha.png", "256x256.jpg", "1.jpg"};
    // Five of the steps are the list's names in order. "grey.jpg", "256x256.jpg" with an alpha
    // picture and the same file in GL_RGB8 come between and must not use up the entry that is
    // waiting.
    struct Step {
        const char* name;
        const char* alphaName;
        int format;
    } steps[] = {{"1.jpg", nullptr, GL_RGB5},          {"640x480.jpg", nullptr, GL_RGB5},
                 {"grey.jpg", nullptr, GL_RGB5},       {"alpha.png", nullptr, GL_RGB5},
                 {"256x256.jpg", "grey.jpg", GL_RGB5}, {"256x256.jpg", nullptr, GL_RGB8},
                 {"256x256.jpg", nullptr, GL_RGB5},    {"1.jpg", nullptr, GL_RGB5}};
    std::vector<std::string> logs[2];
    std::vector<std::vector<unsigned char>> images[2];
    std::vector<int> formats[2];
    for (int preloading = 0; preloading < 2; preloading++) {
        SCOPED_TRACE(preloading ? "preloaded" : "one by one");
        std::vector<std::unique_ptr<GL3D_TEXTURE>> textures;
        LogCapture log;
        {
            // The first pass has no preloader and sets the standard for the second. The preloader
            // lives until the loads are done, and its end falls inside the log, so whatever it
            // releases is compared too.
            std::unique_ptr<GL3D_PRELOAD> preload(preloading ? new GL3D_PRELOAD(names, 5, GL_RGB5) : nullptr);
            for (const Step& step : steps) {
                textures.emplace_back(new GL3D_TEXTURE);
                ASSERT_EQ(textures.back()->Load(step.name, step.format, 0, step.alphaName), 1) << step.name;
                textures.back()->Upload(0);
            }
        }
        // Taken while the textures still live, so their own release isn't part of either log.
        logs[preloading] = TextureWork(log);
        for (const auto& texture : textures) {
            images[preloading].push_back(TextureImage(*texture));
            formats[preloading].push_back(texture->m_nInternalFormat);
            formats[preloading].push_back(texture->m_nTexWidth);
        }
    }
    EXPECT_EQ(logs[1], logs[0]);
    EXPECT_EQ(formats[1], formats[0]);
    EXPECT_TRUE(images[1] == images[0]);
}

}  // namespace
