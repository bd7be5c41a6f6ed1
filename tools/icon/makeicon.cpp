// makeicon OUTPUT.cpp: draws the program's icon (resource 101, 32 x 32) and
// writes it as a C++ source that registers it as an icon resource.
// makeicon png SIZE OUTPUT.png: draws the same icon SIZE pixels wide as a
// PNG, for the desktop's icon theme.
#include <png.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

const int kUnits = 32;  // the drawing's own size; other sizes scale it
const int kWindowSize = 32;
const int kIconId = 101;
const int kSamples = 4;  // per side of a pixel, for smooth edges

struct Colour {
    double red, green, blue, alpha;
};

// A velvet-violet tile with rounded corners and a pale "V" across it, at a
// point of the kUnits x kUnits drawing.
Colour Point(double cx, double cy) {
    const double corner = 6.0;
    double dx = std::fmax(std::fmax(corner - cx, cx - (kUnits - corner)), 0.0);
    double dy = std::fmax(std::fmax(corner - cy, cy - (kUnits - corner)), 0.0);
    if (dx * dx + dy * dy > corner * corner) return {0, 0, 0, 0};
    // The two strokes of the V meet at the bottom centre.
    double stroke = std::fabs(std::fabs(cx - kUnits / 2.0) - (kUnits - 6 - cy) * 0.42);
    if (cy > 6 && cy < kUnits - 5 && stroke < 2.6) return {245, 225, 250, 1};
    double shade = cy / kUnits;
    return {70 + 60 * shade, 20 + 20 * shade, 110 + 80 * shade, 1};
}

// The icon size x size as 0xAARRGGBB, each pixel the mean of its samples.
std::vector<uint32_t> Render(int size) {
    std::vector<uint32_t> pixels;
    const double scale = static_cast<double>(kUnits) / size;
    for (int y = 0; y < size; y++) {
        for (int x = 0; x < size; x++) {
            Colour sum = {0, 0, 0, 0};
            for (int sy = 0; sy < kSamples; sy++) {
                for (int sx = 0; sx < kSamples; sx++) {
                    Colour c = Point((x + (sx + 0.5) / kSamples) * scale, (y + (sy + 0.5) / kSamples) * scale);
                    sum = {sum.red + c.red * c.alpha, sum.green + c.green * c.alpha, sum.blue + c.blue * c.alpha,
                           sum.alpha + c.alpha};
                }
            }
            uint32_t pixel = 0;
            if (sum.alpha > 0) {
                auto channel = [&](double premultiplied) {
                    return static_cast<uint32_t>(std::lround(premultiplied / sum.alpha));
                };
                auto alpha = static_cast<uint32_t>(std::lround(255 * sum.alpha / (kSamples * kSamples)));
                pixel = alpha << 24 | channel(sum.red) << 16 | channel(sum.green) << 8 | channel(sum.blue);
            }
            pixels.push_back(pixel);
        }
    }
    return pixels;
}

bool WriteSource(FILE* out) {
    std::vector<uint32_t> pixels = Render(kWindowSize);
    fprintf(out, "// Made by tools/icon/makeicon: the program's icon resource %d.\n", kIconId);
    fprintf(out, "#include \"platform/win32/windows.h\"\n\nnamespace {\n\nconst uint32_t kPixels[%d] = {\n",
            kWindowSize * kWindowSize);
    for (int y = 0; y < kWindowSize; y++) {
        fprintf(out, "   ");
        for (int x = 0; x < kWindowSize; x++) fprintf(out, " 0x%08Xu,", pixels[y * kWindowSize + x]);
        fprintf(out, "\n");
    }
    fprintf(out, "};\n\nconst PLAT_ICONRESOURCE kIcons[] = {{%d, %d, %d, kPixels}};\n\n", kIconId, kWindowSize,
            kWindowSize);
    fprintf(out, "struct Registration {\n    Registration() { PLAT_AddIconResources(kIcons, 1); }\n};\n");
    fprintf(out, "Registration g_registration;\n\n}  // namespace\n");
    return ferror(out) == 0;
}

bool WritePng(FILE* out, int size) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    std::vector<uint32_t> pixels = Render(size);
    std::vector<png_byte> rows(pixels.size() * 4);
    for (size_t i = 0; i < pixels.size(); i++) {
        rows[4 * i] = static_cast<png_byte>(pixels[i] >> 16);
        rows[4 * i + 1] = static_cast<png_byte>(pixels[i] >> 8);
        rows[4 * i + 2] = static_cast<png_byte>(pixels[i]);
        rows[4 * i + 3] = static_cast<png_byte>(pixels[i] >> 24);
    }
    png_init_io(png, out);
    png_set_IHDR(png, info, size, size, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < size; y++) png_write_row(png, &rows[static_cast<size_t>(y) * size * 4]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return ferror(out) == 0;
}

int Usage() {
    fprintf(stderr, "usage: makeicon OUTPUT.cpp\n       makeicon png SIZE OUTPUT.png\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    int size = 0;
    if (argc == 4 && strcmp(argv[1], "png") == 0) {
        size = atoi(argv[2]);
        if (size < 16 || size > 512) return Usage();
    } else if (argc != 2) {
        return Usage();
    }
    const char* path = argv[argc - 1];
    FILE* out = fopen(path, "wb");
    if (!out) {
        perror(path);
        return 1;
    }
    bool written = size ? WritePng(out, size) : WriteSource(out);
    if (fclose(out) != 0 || !written) {
        fprintf(stderr, "makeicon: can't write %s\n", path);
        return 1;
    }
    return 0;
}
