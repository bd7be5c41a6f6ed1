// The presentation's start-up, its mode changes and its frame rate.
//
// Start-up: from the asset archive to the first frame of the show (title
// picture, soundtrack, the 33 pictures, one frame), and its phases: archive
// extraction, JPEG decoding, texture preparation and upload, the
// soundtrack's loading (it decodes as it plays). The whole is set against
// the floor: the members extracted, the pictures decoded by libjpeg and
// uploaded as they are.
// Mode change: from the new rendering context to the first frame with every
// picture back, against uploading 34 prepared textures as they are.
// Frame rate: the running show at 800 x 600 against a bare loop that draws
// one textured full-screen quad and swaps.
//
// Needs a display: scripts/with-xvfb 800x600 build/bin/bench_show
#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchJpeg.h"
#include "BenchMain.h"
#include "display/COpenGLDevice.h"
#include "show/CPictureShow.h"
#include "sound/CSoundSystem.h"
#include "render/CSprite.h"
#include "render/GL3D_Texture.h"
#include "images/Graphics_Format.h"
#include "files/rar/Rar_Reader.h"
#include "files/Sys_File.h"
#include "files/Sys_FilePack.h"
#include "system/System.h"

namespace {

const char kSoundtrack[] = "from orlesk.mp3";
const int kInternalFormat = 0x8050;

COpenGLDevice* g_pDevice = nullptr;
std::vector<std::string> g_pictures;               // member names of the 34 pictures
std::vector<std::vector<uint8_t>> g_pictureBytes;  // and their contents
std::vector<uint8_t> g_soundtrack;

std::vector<uint8_t> Extract(const char* member) {
    char password[SYSFILE_PASSWORD_SIZE];
    SYSFILE_GetPackPassword(password);
    uint8_t* data = nullptr;
    uint32_t size = 0;
    int ok = RAR_ExtractMember(&data, &size, member, VELV_BENCH_ARCHIVE, password);
    std::vector<uint8_t> bytes;
    if (ok) bytes.assign(data, data + size);
    free(data);
    return bytes;
}

// Every picture and the soundtrack as memory images, for the phases that
// start after extraction.
void RegisterMemoryImages() {
    for (size_t i = 0; i < g_pictures.size(); i++)
        SYSFILE_AddMemImage(g_pictures[i].c_str(), g_pictureBytes[i].data(), g_pictureBytes[i].size());
    SYSFILE_AddMemImage(kSoundtrack, g_soundtrack.data(), g_soundtrack.size());
}

void BM_Phase1_Extract(benchmark::State& state) {
    for (auto _ : state) {
        for (const std::string& name : g_pictures) benchmark::DoNotOptimize(Extract(name.c_str()));
        benchmark::DoNotOptimize(Extract(kSoundtrack));
    }
}

void BM_Phase2_DecodeJPEG(benchmark::State& state) {
    SYSFILE_ChangeDisk(SYSFILE_DISK_MEMORY, nullptr);
    for (auto _ : state) {
        for (const std::string& name : g_pictures) {
            SYS_FILE* file = SYSFILE_Create();
            file->Open(name.c_str());
            gBITMAP image;
            BITMAP_Load(file, &image);
            BITMAP_Free(&image);
            delete file;
        }
    }
}

void BM_Phase3_Textures(benchmark::State& state) {
    SYSFILE_ChangeDisk(SYSFILE_DISK_MEMORY, nullptr);
    for (auto _ : state) {
        for (const std::string& name : g_pictures) {
            auto* texture = new GL3D_TEXTURE;
            texture->Load(name.c_str(), kInternalFormat, 0, nullptr);
            texture->Upload(1);
            glFinish();
            delete texture;
        }
    }
}

// A sound system of its own for every soundtrack: streams go only with
// the library.
CSoundSystem* NewSoundSystem() {
    auto* sound = new CSoundSystem;
    sound->Create(g_pDevice->m_pWnd->m_hWnd, 0, -1, 44100);
    return sound;
}

void BM_Phase4_Soundtrack(benchmark::State& state) {
    SYSFILE_ChangeDisk(SYSFILE_DISK_MEMORY, nullptr);
    for (auto _ : state) {
        state.PauseTiming();
        CSoundSystem* sound = NewSoundSystem();
        state.ResumeTiming();
        sound->LoadMP3(kSoundtrack, 1);
        state.PauseTiming();
        delete sound;
        state.ResumeTiming();
    }
}

// The program's start-up from the archive on: title, soundtrack, the
// picture show, one frame (the window and the libraries are up already).
void BM_Startup_Ours(benchmark::State& state) {
    for (auto _ : state) {
        SYSFILE_ChangeDisk(SYSFILE_DISK_PACK, VELV_BENCH_ARCHIVE);
        auto* title = new CSprite;
        title->Load("velv.jpg", nullptr, kInternalFormat, 0);
        title->Upload(0);
        title->Begin();
        title->Draw(0.0f, 0.0f, 1.0f, 1.0f);
        title->End();
        SwapBuffers(g_pDevice->m_hDC);
        CSoundSystem* sound = NewSoundSystem();
        sound->LoadMP3(kSoundtrack, 1);
        auto* show = new CPictureShow;
        show->Render(0, 1.0f);
        SwapBuffers(g_pDevice->m_hDC);
        glFinish();

        state.PauseTiming();
        delete show;
        delete title;
        delete sound;
        state.ResumeTiming();
    }
}

// The floor: the archive's members extracted, the pictures decoded
// straight through libjpeg and uploaded as they are.
GLuint PlainUpload(const uint8_t* pixels, int width, int height) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, kInternalFormat, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    return name;
}

void BM_Startup_Reference(benchmark::State& state) {
    std::vector<GLuint> names;
    for (auto _ : state) {
        for (const std::string& name : g_pictures) {
            std::vector<uint8_t> bytes = Extract(name.c_str());
            JpegPicture picture = DecodeJpeg(bytes.data(), bytes.size());
            names.push_back(PlainUpload(picture.pixels.get(), picture.width, picture.height));
        }
        benchmark::DoNotOptimize(Extract(kSoundtrack));
        glFinish();
        state.PauseTiming();
        glDeleteTextures(static_cast<GLsizei>(names.size()), names.data());
        names.clear();
        state.ResumeTiming();
    }
}

// A mode change, from the new rendering context to the first frame with
// every picture back: the textures' display-mode responder and one frame.
// The names of the lost context are deleted beforehand, untimed.
void DeleteTextureNames() {
    for (SYS_NODE* node = g_pTextureList->GetFirst(); node; node = node->pNext) {
        auto* texture = static_cast<GL3D_TEXTURE*>(node->pData);
        if (texture && texture->m_bUploaded) glDeleteTextures(1, &texture->m_nTexID);
    }
    glFinish();
}

void BM_ModeChange_Ours(benchmark::State& state) {
    SYSFILE_ChangeDisk(SYSFILE_DISK_PACK, VELV_BENCH_ARCHIVE);
    auto* title = new CSprite;
    title->Load("velv.jpg", nullptr, kInternalFormat, 0);
    title->Upload(0);
    auto* show = new CPictureShow;
    for (auto _ : state) {
        state.PauseTiming();
        DeleteTextureNames();
        state.ResumeTiming();
        GL3D_TEXTURE::OnTextureDisplayMode(nullptr);
        show->Render(0, 1.0f);
        SwapBuffers(g_pDevice->m_hDC);
        glFinish();
    }
    delete show;
    delete title;
}

// The same number of prepared 1024 x 1024 textures uploaded as they are,
// and one frame.
void BM_ModeChange_Reference(benchmark::State& state) {
    std::vector<std::vector<uint8_t>> prepared(g_pictures.size(), std::vector<uint8_t>(1024 * 1024 * 3));
    for (size_t i = 0; i < prepared.size(); i++)
        std::fill(prepared[i].begin(), prepared[i].end(), static_cast<uint8_t>(i * 7));
    std::vector<GLuint> names;
    for (auto _ : state) {
        for (const std::vector<uint8_t>& pixels : prepared) names.push_back(PlainUpload(pixels.data(), 1024, 1024));
        glEnable(GL_TEXTURE_2D);
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0);
        glVertex2f(-1, -1);
        glTexCoord2f(1, 0);
        glVertex2f(1, -1);
        glTexCoord2f(1, 1);
        glVertex2f(1, 1);
        glEnd();
        SwapBuffers(g_pDevice->m_hDC);
        glFinish();
        state.PauseTiming();
        glDeleteTextures(static_cast<GLsizei>(names.size()), names.data());
        names.clear();
        state.ResumeTiming();
    }
}

uint32_t g_dwPosition = 0;
uint32_t FixedPosition() { return g_dwPosition; }

void BM_Frame_Ours(benchmark::State& state) {
    SYSFILE_ChangeDisk(SYSFILE_DISK_PACK, VELV_BENCH_ARCHIVE);
    auto* show = new CPictureShow;
    show->m_pfnPosition = FixedPosition;
    g_dwPosition = 30 * 176400;
    for (auto _ : state) {
        show->Render(0, 1.0f);
        SwapBuffers(g_pDevice->m_hDC);
    }
    glFinish();
    state.SetItemsProcessed(state.iterations());
    delete show;
}

void BM_Frame_Reference(benchmark::State& state) {
    std::vector<uint8_t> pixels(1024 * 1024 * 3, 128);
    GLuint texture;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, 0x8050, 1024, 1024, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 1, 1, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_TEXTURE_2D);
    for (auto _ : state) {
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0);
        glVertex2f(0, 0);
        glTexCoord2f(1, 0);
        glVertex2f(1, 0);
        glTexCoord2f(1, 1);
        glVertex2f(1, 1);
        glTexCoord2f(0, 1);
        glVertex2f(0, 1);
        glEnd();
        SwapBuffers(g_pDevice->m_hDC);
    }
    glFinish();
    state.SetItemsProcessed(state.iterations());
    glDeleteTextures(1, &texture);
}

BENCHMARK(BM_Phase1_Extract)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Phase2_DecodeJPEG)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Phase3_Textures)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Phase4_Soundtrack)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Startup_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Startup_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModeChange_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModeChange_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Frame_Ours)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_Frame_Reference)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

bool SetUp() {
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    setenv("VELVANOR_MESSAGEBOX", "yes", 0);
    SYS_Init(nullptr, false);
    g_pDevice = new COpenGLDevice;
    g_pDevice->m_pszName = "show benchmark";
    if (!g_pDevice->SetFullScreen(800, 600, 32, 16, nullptr)) return false;
    glViewport(0, 0, 800, 600);
    g_pictures.push_back("velv.jpg");
    for (int n = 1; n <= 32; n++) g_pictures.push_back(std::to_string(n) + ".jpg");
    g_pictures.push_back("kdv.jpg");
    for (const std::string& name : g_pictures) g_pictureBytes.push_back(Extract(name.c_str()));
    g_soundtrack = Extract(kSoundtrack);
    for (const std::vector<uint8_t>& bytes : g_pictureBytes)
        if (bytes.empty()) return false;
    RegisterMemoryImages();
    return !g_soundtrack.empty();
}

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmarks(argc, argv, [] {
        if (SetUp()) return true;
        fprintf(stderr, "bench_show: needs a display and %s\n", VELV_BENCH_ARCHIVE);
        return false;
    });
}
