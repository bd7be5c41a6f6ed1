// The picture record's operations, the loader dispatch and the conversion
// between pixel layouts.
#include "images/Graphics_Format.h"

#include <cstdlib>
#include <cstring>

#include "images/BMP_Format.h"
#include "images/Gif_Format.h"
#include "images/Jpg_Format.h"
#include "images/PNG_Format.h"
#include "images/Pcx_Format.h"
#include "images/Tga_Format.h"
#include "platform/hermes/Hermes.h"
#include "system/System.h"

namespace {

typedef void (*LOADER)(SYS_FILE* file, gBITMAP* image);

// Recognises a picture by its first bytes; the order of the tests decides
// between formats whose signatures overlap. Null when nothing matches.
LOADER RecogniseType(SYS_FILE* file) {
    // A JFIF file has its name at offset 6, behind the start marker, the APP0 marker and the
    // segment length of two bytes each, so this test needs its own read.
    uint8_t b[4];
    file->Seek(6, 0);
    file->Read(b, 4);
    if (memcmp(b, "JFIF", 4) == 0) return JPG_Load;

    file->Seek(0, 0);
    file->Read(b, 4);
    if (b[0] == 10) return PCX_Load;
    // The third byte of a TGA header is its image type.
    if (b[2] == 1 || b[2] == 2 || b[2] == 3 || b[2] == 10) return TGA_Load;
    if (b[0] == 'G') {
        LOADER loader = (b[1] == 'I' && b[2] == 'F') ? GIF_Load : nullptr;
        if (PNG_Check(file)) loader = PNG_Load;
        return loader;
    }
    if (b[0] == 'B' && b[1] == 'M') return BMP_Load;
    return PNG_Check(file) ? PNG_Load : nullptr;
}

// Copies dest->pitch bytes of each row and steps each side by its own pitch, which drops the
// source's row padding: a 24-bit bitmap 5 pixels wide has rows of 16 bytes, of which 15 are
// copied.
void CopyRows(const gBITMAP* source, gBITMAP* dest) {
    const uint8_t* from = source->pixels;
    uint8_t* to = dest->pixels;
    for (int32_t y = 0; y < source->height; ++y, from += source->pitch, to += dest->pitch)
        memcpy(to, from, dest->pitch);
}

// Describes direct colour only; for an 8-bit source ConvertWithHermes sets indexed afterwards.
HermesFormat FormatOf(const gBITMAP* image) {
    HermesFormat format;
    format.r = static_cast<int32_t>(image->rmask);
    format.g = static_cast<int32_t>(image->gmask);
    format.b = static_cast<int32_t>(image->bmask);
    format.a = static_cast<int32_t>(image->amask);
    format.bits = static_cast<int>(image->bpp);
    format.indexed = 0;
    return format;
}

// Moves the source's palette into a library palette of 0x00RRGGBB entries;
// a picture without a palette converts as black.
HermesHandle TakePalette(gBITMAP* source) {
    HermesHandle palette = Hermes_PaletteInstance();
    if (!palette) SYS_Error("BITMAP_Convert::Hermes_PaletteInstance() error!");
    int32_t* entries = static_cast<int32_t*>(calloc(256, sizeof(int32_t)));
    if (!entries) SYS_Error("BITMAP_Convert::Can't allocate memory for temp palette");
    if (source->palette) {
        const uint8_t* rgb = source->palette;
        // Red goes to the high byte, so the triple 255, 128, 0 becomes 0xFF8000.
        for (int i = 0; i < 256; ++i, rgb += 3) entries[i] = rgb[0] << 16 | rgb[1] << 8 | rgb[2];
        // The palette is used up by the conversion whatever the release argument says; converting
        // the same 8-bit picture again gives black.
        free(source->palette);
        source->palette = nullptr;
    }
    Hermes_PaletteSet(palette, entries);
    free(entries);
    return palette;
}

void ReturnHandles(HermesHandle converter, HermesHandle palette) {
    if (palette) Hermes_PaletteReturn(palette);
    Hermes_ConverterReturn(converter);
}

// The handles go back to the library before the error, so that nothing of
// the conversion stays behind when the error does not end the process.
[[noreturn]] void ConvertError(HermesHandle converter, HermesHandle palette, const char* message) {
    ReturnHandles(converter, palette);
    SYS_Error("%s", message);
}

// Converts at equal size, each side with its own pitch. The handles taken here go back on every
// path after the converter exists: through ReturnHandles at the end, or through ConvertError when
// a request, palette or copy step fails. A palette handle of 0 means that the source is not
// indexed.
void ConvertWithHermes(gBITMAP* source, gBITMAP* dest) {
    HermesHandle converter = Hermes_ConverterInstance(0);
    if (!converter) SYS_Error("BITMAP_Convert: Hermes_ConverterInstance() error");
    HermesFormat from = FormatOf(source);
    HermesFormat to = FormatOf(dest);
    HermesHandle palette = 0;
    if (source->bpp == 8) {
        palette = TakePalette(source);
        from.indexed = 1;
    }
    if (!Hermes_ConverterRequest(converter, &from, &to))
        ConvertError(converter, palette, "BITMAP_Convert:Hermes_ConverterRequest() error!");
    if (palette && !Hermes_ConverterPalette(converter, palette, palette))
        ConvertError(converter, palette, "BITMAP_Convert:Hermes_ConverterPalette() error!");
    if (!Hermes_ConverterCopy(converter, source->pixels, 0, 0, source->width, source->height, source->pitch,
                              dest->pixels, 0, 0, source->width, source->height, dest->pitch))
        ConvertError(converter, palette, "BITMAP_ConvertPixelFormat::Hermes_ConverterCopy() error!");
    ReturnHandles(converter, palette);
}

}  // namespace

void BITMAP_Load(SYS_FILE* file, gBITMAP* image) {
    LOADER loader = RecogniseType(file);
    // Recognition has moved the file position, and the loaders read their headers from the start.
    file->Seek(0, 0);
    if (!loader) SYS_Error("BITMAP_Load::Unrecognized file type %s", file->FileName);
    loader(file, image);
}

// With clear set, the plane and palette pointers are dropped without being freed, so the record
// must be new or must no longer own them. With clear 0 only the format changes, and planes and
// size stay.
gBITMAP* BITMAP_SetPixelFormat(gBITMAP* image, uint32_t bpp, uint32_t amask, uint32_t rmask, uint32_t gmask,
                               uint32_t bmask, int clear) {
    image->bpp = bpp;
    image->amask = amask;
    image->rmask = rmask;
    image->gmask = gmask;
    image->bmask = bmask;
    if (clear) {
        image->pixels = nullptr;
        image->alpha = nullptr;
        image->pitch = image->width = image->height = 0;
        image->palette = nullptr;
    }
    return image;
}

// The planes come from BITMAP_AllocPlane and go back through SYS_SAFEFREE; the palette comes from
// plain calloc and goes back through free. The colour masks keep their values.
void BITMAP_Free(gBITMAP* image) {
    if (image->pixels) SYS_SAFEFREE(image->pixels);
    if (image->alpha) SYS_SAFEFREE(image->alpha);
    free(image->palette);
    image->palette = nullptr;
    image->pitch = image->width = image->height = 0;
    image->bpp = 0;
}

// Moves the alpha plane instead of copying it: target owns it afterwards and source has none. Its
// rows carry no padding, so the pitch is the width. Without an alpha plane the result is null and
// target stays untouched.
gBITMAP* BITMAP_ExtractAlpha(gBITMAP* source, gBITMAP* target) {
    if (!source->alpha) return nullptr;
    BITMAP_SetPixelFormat(target, 8, 0, 0, 0, 0, 1);
    target->width = source->width;
    target->height = source->height;
    target->pitch = source->width;
    target->pixels = source->alpha;
    source->alpha = nullptr;
    return target;
}

// The caller sets the format of dest beforehand, and its pixels to null or to a buffer large
// enough for the result. Only a release of exactly 1 frees the source's pixels and alpha.
void BITMAP_Convert(gBITMAP* source, gBITMAP* dest, int release) {
    if (dest->bpp <= 8) SYS_Error("BITMAP_Convert:: 8bit or less pixel format not supported!");
    SYS_ASSERT(source->pixels != nullptr);

    const int64_t pitch = static_cast<int64_t>(dest->bpp / 8) * source->width;
    uint32_t size;
    if (pitch > INT32_MAX || !BITMAP_PlaneSize(pitch, source->height, &size))
        SYS_Error("BITMAP_Convert:: Image too large");
    dest->width = source->width;
    dest->height = source->height;
    dest->palette = nullptr;
    dest->pitch = static_cast<int32_t>(pitch);
    // A buffer supplied by the caller is kept and must hold height rows of width * bpp / 8 bytes,
    // without padding.
    if (!dest->pixels) dest->pixels = BITMAP_ALLOCPLANE(size);

    if (source->alpha) {
        const uint32_t planeSize = static_cast<uint32_t>(source->width) * static_cast<uint32_t>(source->height);
        dest->alpha = BITMAP_ALLOCPLANE(planeSize);
        memcpy(dest->alpha, source->alpha, planeSize);
        if (release == 1) SYS_SAFEFREE(source->alpha);
    }

    // An 8-bit source never takes the plain copy, since dest has more than 8 bits here. The alpha
    // masks are not compared.
    if (source->bpp == dest->bpp && source->rmask == dest->rmask && source->gmask == dest->gmask &&
        source->bmask == dest->bmask)
        CopyRows(source, dest);
    else
        ConvertWithHermes(source, dest);
    // The pixels go last because both ways of converting read them.
    if (release == 1) SYS_SAFEFREE(source->pixels);
}

bool BITMAP_PlaneSize(int64_t rowBytes, int64_t rows, uint32_t* size) {
    if (rowBytes < 0 || rows < 0) return false;
    // Dividing avoids a product that no longer fits 32 bits: with 65536 rows the limit is 65535
    // bytes a row, as 65536 would give 2^32. Zero rows skip the division and give size 0.
    if (rows && rowBytes > static_cast<int64_t>(UINT32_MAX) / rows) return false;
    *size = static_cast<uint32_t>(rowBytes * rows);
    return true;
}

// Limits what a picture header may ask for. An 8-bit picture of 16384 by 16384 takes exactly 256
// MB and passes; the same sides at 24 bits take 768 MB and fail. Negative rows are refused by
// BITMAP_PlaneSize.
bool BITMAP_PictureSize(int64_t width, int64_t rowBytes, int64_t rows, uint32_t* size) {
    const int64_t kMaxSide = 16384;
    const uint32_t kMaxPlane = 256u << 20;
    if (width < 0 || width > kMaxSide || rows > kMaxSide) return false;
    return BITMAP_PlaneSize(rowBytes, rows, size) && *size <= kMaxPlane;
}

// The file and line are those the caller passes, so a failed allocation is reported against them.
uint8_t* BITMAP_AllocPlane(uint32_t size, const char* file, int line) {
    uint8_t* block = static_cast<uint8_t*>(SYS_SafeMalloc(size, file, line));
    SYS_ASSERT_AT(block != nullptr, file, line);
    return block;
}

// Room for 256 red, green, blue triples, cleared so that entries a file does not supply are black.
// A failed allocation returns null, which the caller has to check.
uint8_t* BITMAP_AllocPalette() { return static_cast<uint8_t*>(calloc(768, 1)); }
