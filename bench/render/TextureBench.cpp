// Preparing one 800 x 600 JPEG texture as the show does (read through the
// file layer and decode, convert to the OpenGL layout, rescale to power-of-
// two sides, upload), step by step, and as a whole against the sum of
// decoding alone (libjpeg) and a plain upload of the decoded picture; the
// rescale alone against gluScaleImage.
// Needs a display: scripts/with-xvfb 800x600 build/bin/bench_texture.
#include <GL/gl.h>
#include <GL/glu.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BenchJpeg.h"
#include "BenchMain.h"
#include "display/COpenGLDevice.h"
#include "render/GL3D_Rescale.h"
#include "render/GL3D_Texture.h"
#include "images/Graphics_Format.h"
#include "render/OpenGLUtil.h"
#include "files/Sys_File.h"
#include "system/System.h"

namespace {

const char kName[] = "1.jpg";

std::string g_jpeg;

void ReadPicture(gBITMAP* image) {
    SYS_FILE* file = SYSFILE_Create();
    file->Open(kName);
    BITMAP_Load(file, image);
    file->Close();
    delete file;
}

// The picture decoded and converted, as the rescale step finds it.
gBITMAP Converted() {
    gBITMAP image = {};
    ReadPicture(&image);
    gluConvertgBITMAP(&image, &image, GL_RGB, 1);
    return image;
}

void Finish(GLuint name) {
    glFinish();
    glDeleteTextures(1, &name);
}

// ---------------------------------------------------------------------------
// Ours, step by step and whole

void BM_Step1_Read(benchmark::State& state) {
    for (auto _ : state) {
        gBITMAP image = {};
        ReadPicture(&image);
        benchmark::DoNotOptimize(image.pixels);
        BITMAP_Free(&image);
    }
}

void BM_Step2_Convert(benchmark::State& state) {
    gBITMAP decoded = {};
    ReadPicture(&decoded);
    for (auto _ : state) {
        gBITMAP target = {};
        gluConvertgBITMAP(&decoded, &target, GL_RGB, 0);
        benchmark::DoNotOptimize(target.pixels);
        BITMAP_Free(&target);
    }
    BITMAP_Free(&decoded);
}

void BM_Step3_Rescale(benchmark::State& state) {
    gBITMAP image = Converted();
    const size_t bytes = static_cast<size_t>(image.pitch) * image.height;
    GL3D_TEXTURE texture;
    for (auto _ : state) {
        state.PauseTiming();
        texture.m_pPixels = static_cast<uint8_t*>(SYS_SAFEMALLOC(static_cast<uint32_t>(bytes)));
        memcpy(texture.m_pPixels, image.pixels, bytes);
        texture.m_nTexWidth = image.width;
        texture.m_nTexHeight = image.height;
        texture.m_nPixelFormat = GL_RGB;
        state.ResumeTiming();
        texture.RescaleToPow2();
        state.PauseTiming();
        SYS_SAFEFREE(texture.m_pPixels);
        state.ResumeTiming();
    }
    BITMAP_Free(&image);
}

void BM_Step4_Upload(benchmark::State& state) {
    GL3D_TEXTURE texture;
    texture.Load(kName, GL_RGB5, 0, nullptr);
    for (auto _ : state) {
        texture.Upload(0);
        Finish(texture.m_nTexID);
        texture.m_bUploaded = 0;
    }
}

void BM_Prepare_Ours(benchmark::State& state) {
    for (auto _ : state) {
        auto* texture = new GL3D_TEXTURE;
        texture->Load(kName, GL_RGB5, 0, nullptr);
        texture->Upload(1);
        glFinish();
        delete texture;
    }
}

// ---------------------------------------------------------------------------
// The references: libjpeg alone, a plain upload of the decoded picture, and
// the two together

JpegPicture Decode() { return DecodeJpeg(g_jpeg.data(), g_jpeg.size()); }

void PlainUpload(const JpegPicture& picture) {
    GLuint name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB5, picture.width, picture.height, 0, GL_RGB, GL_UNSIGNED_BYTE,
                 picture.pixels.get());
    Finish(name);
}

void BM_Decode_Reference(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Decode().pixels);
}

void BM_Upload_Reference(benchmark::State& state) {
    const JpegPicture picture = Decode();
    for (auto _ : state) PlainUpload(picture);
}

void BM_Prepare_Reference(benchmark::State& state) {
    for (auto _ : state) PlainUpload(Decode());
}

// Our rescale against GLU's on the converted picture, 800 x 600 to
// 1024 x 1024, into a buffer that exists already; ours writes the 4-byte
// pixels the texture uploads.
void BM_Rescale_Ours(benchmark::State& state) {
    gBITMAP image = Converted();
    std::vector<uint8_t> out(1024 * 1024 * 4);
    for (auto _ : state) GL3D_ScaleImage(3, image.width, image.height, image.pixels, 1024, 1024, out.data(), 4);
    BITMAP_Free(&image);
}

void BM_Rescale_Reference(benchmark::State& state) {
    gBITMAP image = Converted();
    std::vector<uint8_t> out(1024 * 1024 * 3);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    for (auto _ : state)
        gluScaleImage(GL_RGB, image.width, image.height, GL_UNSIGNED_BYTE, image.pixels, 1024, 1024, GL_UNSIGNED_BYTE,
                      out.data());
    BITMAP_Free(&image);
}

BENCHMARK(BM_Step1_Read)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Step2_Convert)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Step3_Rescale)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Step4_Upload)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Prepare_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Upload_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Prepare_Reference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rescale_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Rescale_Reference)->Unit(benchmark::kMillisecond);

// After the table and the ratio: each step's share of the steps' sum.
class StepReporter : public RatioReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        RatioReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
            const std::string name = run.run_name.str();
            if (name.rfind("BM_Step", 0) == 0) m_steps[name] = run.GetAdjustedRealTime();
        }
    }

    void Finalize() override {
        RatioReporter::Finalize();
        double sum = 0;
        for (const auto& step : m_steps) sum += step.second;
        if (sum <= 0) return;
        for (const auto& step : m_steps)
            printf("%s: %.0f%% of the steps\n", step.first.substr(9).c_str(), 100.0 * step.second / sum);
    }

private:
    std::map<std::string, double> m_steps;
};

}  // namespace

// Reads the picture and opens the window with its context (the device
// lives in main).
bool SetUp(std::unique_ptr<COpenGLDevice>* device) {
    std::ifstream in(VELV_BENCH_PICTURE, std::ios::binary);
    g_jpeg.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (g_jpeg.empty()) {
        fprintf(stderr, "bench_texture: cannot read %s\n", VELV_BENCH_PICTURE);
        return false;
    }
    if (!PLAT_HasDisplay()) {
        fprintf(stderr, "bench_texture: needs a display (scripts/with-xvfb 800x600 build/bin/bench_texture)\n");
        return false;
    }
    SYS_Init(nullptr, false);
    device->reset(new COpenGLDevice);
    (*device)->m_pszName = "Texture Benchmark";
    if (!(*device)->SetWindowed(800, 600, 16, 0, nullptr)) {
        fprintf(stderr, "bench_texture: no OpenGL context\n");
        return false;
    }
    SYSFILE_AddMemImage(kName, g_jpeg.data(), static_cast<uint32_t>(g_jpeg.size()));
    SYSFILE_ChangeDisk(SYSFILE_DISK_MEMORY, nullptr);
    return true;
}

int main(int argc, char** argv) {
    std::unique_ptr<COpenGLDevice> device;
    StepReporter reporter;
    return RunBenchmarks(
        argc, argv, [&] { return SetUp(&device); }, &reporter);
}
