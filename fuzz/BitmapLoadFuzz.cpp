// BITMAP_Load on an arbitrary memory file, then the picture on its way to a
// texture: its alpha plane taken aside and the conversion to the OpenGL
// byte layout a texture gives it (red, green, blue in memory; 32 bits with
// an alpha plane, else 24).
//
// Input: the file. Built as fuzz_picture_loader (FUZZ_DIRECT_LOADER), the
// first byte chooses the loader instead (its value mod 6: JPEG, PNG, BMP,
// TGA, PCX, GIF) and the file follows: each loader also meets what the
// dispatch would never hand it, such as the TGA image types 9 and 11.
//
// Pictures may declare up to the allocation limit in size, and filling one
// costs far more than parsing it. So that the time goes to the parsers, an
// input the dispatch takes for PCX or TGA (the signatures any bytes meet
// most easily) is skipped when its picture declares more than kBudget
// bytes, and only pictures whose texture fits kBudget are converted. The
// setting VELV_FUZZ_WHOLE=1 lifts both: the run "large" of scripts/fuzz
// fills and converts pictures up to the allocation limit and reaches the
// out-of-memory path beyond it.
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>

#include "FuzzSupport.h"
#include "files/Sys_File.h"
#include "images/BMP_Format.h"
#include "images/Gif_Format.h"
#include "images/Graphics_Format.h"
#include "images/Jpg_Format.h"
#include "images/PNG_Format.h"
#include "images/Pcx_Format.h"
#include "images/Tga_Format.h"

namespace {

const char kName[] = "picture.bin";
const int64_t kBudget = 1 << 20;

bool Whole() {
    static const bool whole = [] {
        const char* setting = getenv("VELV_FUZZ_WHOLE");
        return setting && strcmp(setting, "1") == 0;
    }();
    return whole;
}

typedef void (*LOADER)(SYS_FILE* file, gBITMAP* image);

int64_t Word(const uint8_t* bytes) { return bytes[0] | bytes[1] << 8; }
int64_t SignedWord(const uint8_t* bytes) { return static_cast<int16_t>(Word(bytes)); }

// The bytes a PCX or TGA header makes the loader fill: the pixel plane,
// and for PCX the scan line of all planes it decodes each row into.
int64_t PcxBytes(const uint8_t* data, size_t size) {
    if (size < 128) return 0;  // no whole header: the loader stops at once
    const int64_t width = SignedWord(data + 8) - SignedWord(data + 4) + 1;
    const int64_t height = SignedWord(data + 10) - SignedWord(data + 6) + 1;
    if (width <= 0 || height <= 0) return 0;
    const int64_t line = SignedWord(data + 66) * data[65];
    return width * height * data[65] + (line > 0 ? line : 0);
}

int64_t TgaBytes(const uint8_t* data, size_t size) {
    return size < 18 ? 0 : Word(data + 12) * Word(data + 14) * ((data[16] + 7) / 8);
}

// The loader the dispatch chooses, by the same tests on the first bytes,
// when that is PCX or TGA; else null.
LOADER PcxOrTga(const uint8_t* data, size_t size) {
    if (size < 10 || memcmp(data + 6, "JFIF", 4) == 0) return nullptr;
    if (data[0] == 10) return PCX_Load;
    if (data[2] == 1 || data[2] == 2 || data[2] == 3 || data[2] == 10) return TGA_Load;
    return nullptr;
}

int64_t DeclaredBytes(LOADER loader, const uint8_t* data, size_t size) {
    if (loader == PCX_Load) return PcxBytes(data, size);
    if (loader == TGA_Load) return TgaBytes(data, size);
    return 0;
}

// The records of one input; what a fatal error leaves in them is released
// with them.
struct Pictures {
    gBITMAP image = {}, alpha = {}, texture = {};
    ~Pictures() {
        for (gBITMAP* record : {&image, &alpha, &texture}) BITMAP_Free(record);
    }
};

// The record a loader left describes its own buffers. (A PCX file of an
// odd plane count gives 8 bits per plane whatever their number; a GIF
// image may be empty.)
void CheckPicture(const gBITMAP& image) {
    FUZZ_CHECK(image.width >= 0 && image.height >= 0);
    FUZZ_CHECK(image.pixels != nullptr);
    FUZZ_CHECK(image.bpp % 8 == 0);
    FUZZ_CHECK(image.pitch >= static_cast<int64_t>(image.width) * (image.bpp / 8));
    FUZZ_CHECK(image.bpp == 8 || image.palette == nullptr);
}

void ToTexture(Pictures& p) {
    CheckPicture(p.image);
    if (!Whole() && 4 * static_cast<int64_t>(p.image.width) * p.image.height > kBudget) return;
    const uint32_t bpp = BITMAP_ExtractAlpha(&p.image, &p.alpha) ? 32 : 24;
    if (bpp == 32) FUZZ_CHECK(!p.image.alpha && p.alpha.pixels);
    BITMAP_SetPixelFormat(&p.texture, bpp, 0, 0x0000FF, 0x00FF00, 0xFF0000, 1);
    BITMAP_Convert(&p.image, &p.texture, 1);
    FUZZ_CHECK(p.texture.pitch == static_cast<int32_t>(bpp / 8) * p.image.width);
    FUZZ_CHECK(!p.image.pixels && !p.image.palette);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int disk = SYSFILE_ChangeDisk(SYSFILE_DISK_MEMORY, nullptr);
    (void)disk;
#ifdef FUZZ_DIRECT_LOADER
    static const LOADER kLoaders[6] = {JPG_Load, PNG_Load, BMP_Load, TGA_Load, PCX_Load, GIF_Load};
    if (size < 1) return 0;
    const LOADER loader = kLoaders[data[0] % 6];
    data++, size--;
#else
    const LOADER loader = BITMAP_Load;
#endif
    const LOADER filler = loader == BITMAP_Load ? PcxOrTga(data, size) : loader;
    if (!Whole() && DeclaredBytes(filler, data, size) > kBudget) return 0;
    if (!SYSFILE_AddMemImage(kName, data, static_cast<uint32_t>(size))) return 0;
    {
        Pictures pictures;
        FUZZ_Run([&] {
            std::unique_ptr<SYS_FILE> file(SYSFILE_Create());
            file->Open(kName);
            loader(file.get(), &pictures.image);
            ToTexture(pictures);
        });
    }
    SYSFILE_RemoveMemImage(kName);
    return 0;
}
