// BITMAP_Convert on an 800 × 600 picture for each conversion path, in
// megapixels per second: the pairs the loaders produce on their way to the
// two OpenGL layouts, the row copy, and the generic path. The destination
// buffer is given, so the figures are those of the conversion itself; a
// plain copy of a 24-bit picture is the yardstick.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "images/Graphics_Format.h"
#include "system/System.h"

namespace {

const int kWidth = 800, kHeight = 600;

struct Layout {
    uint32_t bpp, amask, rmask, gmask, bmask;
};

const Layout kIndexed = {8, 0, 0, 0, 0};
const Layout kRGB24 = {24, 0, 0x0000FF, 0x00FF00, 0xFF0000};
const Layout kRGBX32 = {32, 0, 0x0000FF, 0x00FF00, 0xFF0000};
const Layout kBGR24 = {24, 0, 0xFF0000, 0x00FF00, 0x0000FF};
const Layout kBGRA32 = {32, 0xFF000000, 0xFF0000, 0x00FF00, 0x0000FF};
const Layout kRGB565 = {16, 0, 0xF800, 0x07E0, 0x001F};
const Layout kRGB555 = {16, 0, 0x7C00, 0x03E0, 0x001F};
const Layout kRGB101010 = {32, 0, 0x3FF00000, 0x000FFC00, 0x000003FF};

void Convert(benchmark::State& state, const Layout& from, const Layout& to) {
    static bool started = false;
    if (!started) SYS_Init(nullptr, false);
    started = true;
    const int fromPitch = kWidth * static_cast<int>(from.bpp / 8);
    std::vector<uint8_t> pixels(static_cast<size_t>(fromPitch) * kHeight);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
    std::vector<uint8_t> palette(768);
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = static_cast<uint8_t>(i * 7);
    std::vector<uint8_t> out(static_cast<size_t>(kWidth) * kHeight * (to.bpp / 8));

    for (auto _ : state) {
        gBITMAP source = {};
        BITMAP_SetPixelFormat(&source, from.bpp, from.amask, from.rmask, from.gmask, from.bmask, 1);
        source.pixels = pixels.data();
        source.width = kWidth;
        source.height = kHeight;
        source.pitch = fromPitch;
        if (from.bpp == 8) {
            // The conversion takes the palette away each time.
            source.palette = static_cast<uint8_t*>(malloc(768));
            memcpy(source.palette, palette.data(), 768);
        }
        gBITMAP dest = {};
        BITMAP_SetPixelFormat(&dest, to.bpp, to.amask, to.rmask, to.gmask, to.bmask, 1);
        dest.pixels = out.data();
        BITMAP_Convert(&source, &dest, 0);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["MP/s"] = benchmark::Counter(kWidth * kHeight / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

#define CONVERSION(Name, from, to)                                        \
    void BM_##Name(benchmark::State& state) { Convert(state, from, to); } \
    BENCHMARK(BM_##Name)->Unit(benchmark::kMicrosecond);

CONVERSION(SameLayout_RGB24_RGB24, kRGB24, kRGB24)
CONVERSION(BGR24_RGB24, kBGR24, kRGB24)
CONVERSION(BGR24_RGBX32, kBGR24, kRGBX32)
CONVERSION(RGB24_RGBX32, kRGB24, kRGBX32)
CONVERSION(BGRA32_RGBX32, kBGRA32, kRGBX32)
CONVERSION(BGRA32_RGB24, kBGRA32, kRGB24)
CONVERSION(RGB565_RGB24, kRGB565, kRGB24)
CONVERSION(RGB555_RGB24, kRGB555, kRGB24)
CONVERSION(RGB555_RGBX32, kRGB555, kRGBX32)
CONVERSION(Indexed_RGB24, kIndexed, kRGB24)
CONVERSION(Indexed_RGBX32, kIndexed, kRGBX32)
CONVERSION(BGR24_RGB565, kBGR24, kRGB565)
CONVERSION(Generic_RGB101010_RGB24, kRGB101010, kRGB24)

// The yardstick: copying a 24-bit picture.
void BM_PlainCopy24(benchmark::State& state) {
    std::vector<uint8_t> from(kWidth * kHeight * 3, 1), to(from.size());
    for (auto _ : state) {
        memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
    }
    state.counters["MP/s"] = benchmark::Counter(kWidth * kHeight / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PlainCopy24)->Unit(benchmark::kMicrosecond);

}  // namespace
