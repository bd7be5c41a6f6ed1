// Pictures prepared on helper threads that fail there: the error comes, with
// its text, at the load (or the new context) where it comes without helpers,
// and the file source is read at most two pictures ahead of the loads. A
// fatal error runs the engine's shutdown, which destroys the device and the
// registered textures, so each test has its own device.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ImageTestSupport.h"
#include "RenderTestSupport.h"
#include "TestSupport.h"
#include "display/COpenGLDevice.h"
#include "files/Sys_File.h"
#include "render/GL3D_Preload.h"
#include "render/GL3D_Texture.h"
#include "system/System.h"

namespace {

// The pictures: good ones, a PNG whose compressed data is damaged and a GIF
// cut short.
std::string PictureDir() {
    static std::string dir;
    if (!dir.empty()) return dir;
    dir = MakeTempDir();
    const struct {
        const char* group;
        const char* from;
        const char* to;
    } copies[] = {{"jpg", "colour.jpg", "colour.jpg"},
                  {"jpg", "grey.jpg", "grey.jpg"},
                  {"gif", "large.gif", "large.gif"},
                  {"png", "flat.png", "flat.png"},
                  {"png", "corrupt.png", "corrupt.png"}};
    for (const auto& copy : copies) WriteFile(dir + "/" + copy.to, ReadFile(FixtureDir(copy.group) + "/" + copy.from));
    const std::string gif = ReadFile(FixtureDir("gif") + "/large.gif");
    WriteFile(dir + "/cut.gif", gif.substr(0, gif.size() * 97 / 100));
    return dir;
}

class Prepare : public testing::Test {
protected:
    void SetUp() override {
        EnsureEngine();
        SYSFILE_ChangeDisk(SYSFILE_DISK_HOST, PictureDir().c_str());
        auto* device = new COpenGLDevice;
        device->m_pszName = "Prepare Test";
        ASSERT_EQ(device->SetFullScreen(800, 600, 32, 16, nullptr), 1);
    }
    // What a fatal error's shutdown left: the registered textures and the
    // device.
    void TearDown() override {
        GL3D_TEXTURE::OnTextureShutdown(nullptr);
        m_apUnloaded.clear();
        m_apLoaded.clear();
        delete g_pOpenGLDevice;
    }
    // A device of its own again after a fatal error.
    void Restart() {
        TearDown();
        SetUp();
    }

    // Loads a new texture of the name; a loaded one is the registry's.
    int Load(const char* name) {
        m_apUnloaded.emplace_back(new GL3D_TEXTURE);
        const int loaded = m_apUnloaded.back()->Load(name, GL_RGB5, 0, nullptr);
        if (loaded) {
            m_apLoaded.push_back(m_apUnloaded.back().release());
            m_apUnloaded.pop_back();
        }
        return loaded;
    }

    ScopedEnv m_Answer{"VELVANOR_MESSAGEBOX", "yes"};  // the error box, answered
    std::vector<std::unique_ptr<GL3D_TEXTURE>> m_apUnloaded;
    std::vector<GL3D_TEXTURE*> m_apLoaded;  // the registry's
};

// A fatal error's text ("" when none came) and the loads done before it.
struct Ending {
    std::string text;
    int loaded;
};

// A damaged first picture and one read ahead of its load end the program
// at its own load, with the error it gives when the pictures are loaded one
// by one without a preload.
TEST_F(Prepare, DamagedPreloadedPictureEndsAtItsLoad) {
    const struct {
        std::vector<const char*> names;
        int damaged;
        const char* text;  // the start of the error's text
    } cases[] = {
        {{"corrupt.png", "colour.jpg", "grey.jpg"}, 0, "PNG_Load:: "},
        {{"grey.jpg", "colour.jpg", "corrupt.png", "flat.png"}, 2, "PNG_Load:: "},
        {{"colour.jpg", "cut.gif", "large.gif"}, 1, "SYS_FILEDISK::Read() -> "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.names[static_cast<size_t>(c.damaged)]);
        Ending endings[2];
        for (int preloading = 0; preloading < 2; preloading++) {
            Ending& ending = endings[preloading];
            ending.loaded = 0;
            std::unique_ptr<GL3D_PRELOAD> preload;
            ending.text = FatalText([&] {
                if (preloading)
                    preload.reset(new GL3D_PRELOAD(c.names.data(), static_cast<int>(c.names.size()), GL_RGB5));
                for (const char* name : c.names) ending.loaded += Load(name);
            });
            preload.reset();
            Restart();
        }
        EXPECT_EQ(endings[0].text.rfind(c.text, 0), 0u) << endings[0].text;
        EXPECT_EQ(endings[0].loaded, c.damaged);
        EXPECT_EQ(endings[1].text, endings[0].text);
        EXPECT_EQ(endings[1].loaded, endings[0].loaded);
    }
}

// A texture whose kept bytes are damaged ends the new context's uploads at
// its turn: those before it are rescaled and uploaded, those after it are
// not reached.
TEST_F(Prepare, DamagedKeptPictureEndsTheNewContextAtItsTurn) {
    const char* names[] = {"colour.jpg", "flat.png", "large.gif"};
    std::vector<GL3D_TEXTURE*> textures;
    for (const char* name : names) {
        ASSERT_EQ(Load(name), 1) << name;
        textures.push_back(m_apLoaded.back());
    }
    const std::string corrupt = ReadFile(PictureDir() + "/corrupt.png");
    GL3D_FILEBYTES& kept = textures[1]->m_File;
    free(kept.pData);
    kept.pData = static_cast<uint8_t*>(malloc(corrupt.size()));
    ASSERT_NE(kept.pData, nullptr);
    memcpy(kept.pData, corrupt.data(), corrupt.size());
    kept.nSize = static_cast<uint32_t>(corrupt.size());
    for (GL3D_TEXTURE* texture : textures) {
        texture->Upload(1);
        glDeleteTextures(1, &texture->m_nTexID);
    }
    LogCapture log;
    EXPECT_EQ(FatalText([] { GL3D_TEXTURE::OnTextureDisplayMode(nullptr); }),
              "PNG_Load:: IDAT: invalid distance too far back (flat.png)");
    EXPECT_EQ(log.Lines("Texture rescale("),
              std::vector<std::string>{"Texture rescale(colour.jpg) -> old(800 x 600), new(1024 x 1024)"});
}

// The file source is read at most two pictures ahead of the loads (the
// README promises it): after the first load, the file source changes to an empty folder;
// the two pictures read ahead still load, the next one is looked for in the
// new folder.
TEST_F(Prepare, PicturesAreReadAtMostTwoAhead) {
    const char* names[] = {"colour.jpg", "grey.jpg", "flat.png", "large.gif", "colour.jpg"};
    const std::string empty = MakeTempDir();
    int loaded = 0;
    GL3D_PRELOAD preload(names, 5, GL_RGB5);
    const std::string text = FatalText([&] {
        loaded += Load(names[0]);
        SYSFILE_ChangeDisk(SYSFILE_DISK_HOST, empty.c_str());
        for (int i = 1; i < 5; i++) loaded += Load(names[i]);
    });
    EXPECT_EQ(text, "SYS_FILEDISK::Open( large.gif ) -> Can't open");
    EXPECT_EQ(loaded, 3);
}

}  // namespace
