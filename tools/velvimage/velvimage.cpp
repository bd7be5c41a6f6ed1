// velvimage decode IN OUT.pam: loads a picture through the engine's loaders,
// converts it to red, green, blue (with alpha when the picture has an alpha
// plane) and writes it as a PAM file, for comparison with other decoders.
// A picture the loaders refuse ends with the loader's own message.
// velvimage -h or --help, velvimage --version: the usage, the version.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "files/Sys_File.h"
#include "images/Graphics_Format.h"
#include "system/System.h"

#include "VelvVersion.h"

namespace {

const char kUsage[] =
    "usage: velvimage decode IN OUT.pam\n"
    "       velvimage -h | --help | --version\n";
const char kHelp[] =
    "Loads the picture IN (JPEG, PNG, BMP, TGA, PCX or GIF, told apart by its\n"
    "content) through the engine's loaders and writes it to OUT.pam as red,\n"
    "green, blue, plus alpha when the picture has an alpha plane.\n"
    "  -h, --help print this text\n"
    "  --version  print the version\n";

int Usage() {
    fputs(kUsage, stderr);
    return 2;
}

// The picture as packed rows of red, green, blue and, with an alpha plane,
// alpha.
void ToRgb(gBITMAP* image, gBITMAP* rgb) {
    const bool alpha = image->alpha != nullptr;
    if (alpha)
        BITMAP_SetPixelFormat(rgb, 32, 0, 0x0000FF, 0x00FF00, 0xFF0000, 1);
    else
        BITMAP_SetPixelFormat(rgb, 24, 0, 0x0000FF, 0x00FF00, 0xFF0000, 1);
    BITMAP_Convert(image, rgb, 1);
    if (!alpha) return;
    const size_t pixels = static_cast<size_t>(rgb->width) * rgb->height;
    for (size_t i = 0; i < pixels; ++i) rgb->pixels[4 * i + 3] = rgb->alpha[i];
}

bool WritePam(const char* path, const gBITMAP& rgb) {
    FILE* out = fopen(path, "wb");
    if (!out) return false;
    const int depth = static_cast<int>(rgb.bpp / 8);
    fprintf(out, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH %d\nMAXVAL 255\nTUPLTYPE %s\nENDHDR\n", rgb.width, rgb.height, depth,
            depth == 4 ? "RGB_ALPHA" : "RGB");
    const size_t size = static_cast<size_t>(rgb.pitch) * rgb.height;
    bool written = fwrite(rgb.pixels, 1, size, out) == size;
    return fclose(out) == 0 && written;
}

int Decode(const char* in, const char* out) {
    SYSFILE_ChangeDisk(SYSFILE_DISK_HOST, nullptr);
    SYS_FILE* file = SYSFILE_Create();
    file->Open(in);
    gBITMAP image = {};
    BITMAP_Load(file, &image);
    delete file;

    gBITMAP rgb = {};
    ToRgb(&image, &rgb);
    BITMAP_Free(&image);
    bool written = WritePam(out, rgb);
    BITMAP_Free(&rgb);
    if (!written) {
        fprintf(stderr, "velvimage: can't write %s\n", out);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (strcmp(argv[1], "--help") == 0 || strcmp(argv[1], "-h") == 0)) {
        printf("%s%s", kUsage, kHelp);
        return 0;
    }
    if (argc == 2 && strcmp(argv[1], "--version") == 0) {
        printf("velvimage %s\n", VELV_VERSION);
        return 0;
    }
    if (argc != 4 || strcmp(argv[1], "decode") != 0) return Usage();
    // Errors are reported on standard error; no box waits for an answer.
    static char answer[] = "VELVANOR_MESSAGEBOX=yes";
    if (!getenv("VELVANOR_MESSAGEBOX")) putenv(answer);
    SYS_Init(nullptr, false);
    return Decode(argv[2], argv[3]);
}
