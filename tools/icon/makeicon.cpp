// makeicon OUTPUT.cpp: draws the program's icon (resource 101, 32 x 32) and
// writes it as a C++ source that registers it as an icon resource.
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace {

const int kSize = 32;
const int kIconId = 101;

// A velvet-violet tile with rounded corners and a pale "V" across it.
uint32_t Pixel(int x, int y) {
    double cx = x + 0.5, cy = y + 0.5;
    double corner = 6.0;
    double dx = std::fmax(std::fmax(corner - cx, cx - (kSize - corner)), 0.0);
    double dy = std::fmax(std::fmax(corner - cy, cy - (kSize - corner)), 0.0);
    if (dx * dx + dy * dy > corner * corner) return 0x00000000u;
    double shade = cy / kSize;
    auto red = static_cast<uint32_t>(70 + 60 * shade);
    auto green = static_cast<uint32_t>(20 + 20 * shade);
    auto blue = static_cast<uint32_t>(110 + 80 * shade);
    // The two strokes of the V meet at the bottom centre.
    double stroke = std::fabs(std::fabs(cx - kSize / 2.0) - (kSize - 6 - cy) * 0.42);
    if (cy > 6 && cy < kSize - 5 && stroke < 2.6) {
        red = 245;
        green = 225;
        blue = 250;
    }
    return 0xFF000000u | red << 16 | green << 8 | blue;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: makeicon OUTPUT.cpp\n");
        return 2;
    }
    FILE* out = fopen(argv[1], "w");
    if (!out) {
        perror(argv[1]);
        return 1;
    }
    fprintf(out, "// Made by tools/icon/makeicon: the program's icon resource %d.\n", kIconId);
    fprintf(out, "#include \"platform/win32/windows.h\"\n\nnamespace {\n\nconst uint32_t kPixels[%d] = {\n", kSize * kSize);
    for (int y = 0; y < kSize; y++) {
        fprintf(out, "   ");
        for (int x = 0; x < kSize; x++) fprintf(out, " 0x%08Xu,", Pixel(x, y));
        fprintf(out, "\n");
    }
    fprintf(out, "};\n\nconst PLAT_ICONRESOURCE kIcons[] = {{%d, %d, %d, kPixels}};\n\n", kIconId, kSize, kSize);
    fprintf(out, "struct Registration {\n    Registration() { PLAT_AddIconResources(kIcons, 1); }\n};\n");
    fprintf(out, "Registration g_registration;\n\n}  // namespace\n");
    bool failed = ferror(out) != 0;
    if (fclose(out) != 0 || failed) {
        perror(argv[1]);
        return 1;
    }
    return 0;
}
