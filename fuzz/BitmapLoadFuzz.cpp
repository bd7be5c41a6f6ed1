// BITMAP_Load on an arbitrary memory file, then the picture on its way to a
// texture: its alpha plane taken aside and the conversion to the OpenGL
// byte layout a texture gives it (red, green, blue in memory; 32 bits with
// an alpha plane, else 24).
//
// Input: the file.
#include <initializer_list>
#include <memory>

#include "FuzzSupport.h"
#include "files/Sys_File.h"
#include "images/Graphics_Format.h"

namespace {

const char kName[] = "picture.bin";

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
    if (!SYSFILE_AddMemImage(kName, data, static_cast<uint32_t>(size))) return 0;
    {
        Pictures pictures;
        FUZZ_Run([&] {
            std::unique_ptr<SYS_FILE> file(SYSFILE_Create());
            file->Open(kName);
            BITMAP_Load(file.get(), &pictures.image);
            ToTexture(pictures);
        });
    }
    SYSFILE_RemoveMemImage(kName);
    return 0;
}
