// BITMAP_Convert between arbitrary pixel layouts: any channel masks on a
// source of 8, 16, 24 or 32 bits (with or without palette and alpha plane,
// rows padded or not) into a destination of any depth and masks, into a
// new buffer or one the caller provides.
//
// Input: a 36-byte head, then the palette (8-bit sources with one), the
// source rows and the alpha plane; what the input lacks is 0.
//   byte 0 bits 0-1: source depth 8, 16, 24, 32
//   byte 0 bit 2: the source has an alpha plane
//   byte 0 bit 3: an 8-bit source has a palette
//   byte 0 bit 4: release the source (release 1)
//   byte 0 bit 5: the caller provides the destination buffer
//   byte 0 bits 6-7: padding bytes at the end of each source row
//   byte 1: destination depth
//   bytes 2-17, 18-33: source and destination masks (red, green, blue,
//                      alpha; 32-bit little-endian)
//   bytes 34, 35: width and height (0 to 63)
#include <cstdlib>
#include <cstring>

#include "FuzzSupport.h"
#include "images/Graphics_Format.h"
#include "system/System.h"
#include "system/Sys_Bytes.h"

namespace {

const size_t kHead = 36;

// Hands out the input's bytes after the head, then zeros.
struct Bytes {
    const uint8_t* data;
    size_t left;
    void Fill(uint8_t* to, size_t count) {
        size_t n = count < left ? count : left;
        memcpy(to, data, n);
        memset(to + n, 0, count - n);
        data += n, left -= n;
    }
};

void SetMasks(gBITMAP* image, uint32_t bpp, const uint8_t* masks) {
    BITMAP_SetPixelFormat(image, bpp, SYS_GetLong(masks + 12), SYS_GetLong(masks), SYS_GetLong(masks + 4),
                          SYS_GetLong(masks + 8), 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHead) return 0;
    static const uint32_t kDepths[4] = {8, 16, 24, 32};
    const uint8_t options = data[0];
    gBITMAP source, dest;
    SetMasks(&source, kDepths[options & 3], data + 2);
    SetMasks(&dest, data[1], data + 18);
    source.width = data[34] & 63;
    source.height = data[35] & 63;
    source.pitch = source.width * static_cast<int32_t>(source.bpp / 8) + (options >> 6);
    Bytes in = {data + kHead, size - kHead};

    if (source.bpp == 8 && (options & 8)) {
        source.palette = static_cast<uint8_t*>(malloc(768));
        in.Fill(source.palette, 768);
    }
    const uint32_t pixelsSize = static_cast<uint32_t>(source.pitch * source.height);
    source.pixels = static_cast<uint8_t*>(SYS_SAFEMALLOC(pixelsSize));
    in.Fill(source.pixels, pixelsSize);
    const uint32_t planeSize = static_cast<uint32_t>(source.width * source.height);
    if (options & 4) {
        source.alpha = static_cast<uint8_t*>(SYS_SAFEMALLOC(planeSize));
        in.Fill(source.alpha, planeSize);
    }
    const uint32_t destSize = dest.bpp / 8 * planeSize;
    if ((options & 32) && dest.bpp > 8) dest.pixels = static_cast<uint8_t*>(SYS_SAFEMALLOC(destSize));

    const int release = (options & 16) ? 1 : 0;
    if (FUZZ_Run([&] { BITMAP_Convert(&source, &dest, release); })) {
        FUZZ_CHECK(dest.width == source.width && dest.height == source.height);
        FUZZ_CHECK(dest.pitch == static_cast<int32_t>(dest.bpp / 8) * source.width && dest.pixels);
        FUZZ_CHECK(!(options & 4) || dest.alpha);
        FUZZ_CHECK(source.bpp != 8 || !source.palette);
        FUZZ_CHECK(!release || (!source.pixels && !source.alpha));
    }
    BITMAP_Free(&source);
    BITMAP_Free(&dest);
    return 0;
}
