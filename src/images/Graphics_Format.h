// The in-memory picture record, its pixel-format descriptor, the loader
// dispatch and the conversion between pixel layouts.
#pragma once

#include <cstdint>

#include "files/Sys_File.h"

// A picture. bpp and the four masks describe one pixel: a little-endian
// value of bpp bits whose channels the masks select; 8-bit pictures hold
// palette indices and have all masks 0.
struct gBITMAP {
    uint32_t bpp;
    uint32_t amask;
    uint32_t rmask;
    uint32_t gmask;
    uint32_t bmask;
    uint8_t* pixels;  // rows top first, pitch bytes apart; checked allocator
    uint8_t* alpha;   // optional plane of width bytes per row, packed; checked allocator
    int32_t pitch;
    int32_t width;
    int32_t height;
    uint8_t* palette;  // 8-bit pictures: 256 entries of red, green, blue; plain heap
};

// Recognises the file's type from its first bytes and loads it into image.
void BITMAP_Load(SYS_FILE* file, gBITMAP* image);

// Stores the descriptor; with clear non-zero also empties the other fields
// without releasing anything.
gBITMAP* BITMAP_SetPixelFormat(gBITMAP* image, uint32_t bpp, uint32_t amask, uint32_t rmask, uint32_t gmask,
                               uint32_t bmask, int clear);
// Releases the three buffers and zeroes bpp, pitch, width and height; the
// masks stay.
void BITMAP_Free(gBITMAP* image);
// Moves the alpha plane of source into target as an 8-bit picture; null
// (and nothing changed) when source has no alpha plane.
gBITMAP* BITMAP_ExtractAlpha(gBITMAP* source, gBITMAP* target);

// Rewrites source into the layout set in destination's descriptor; release
// 1 releases the source's pixels and alpha plane after use.
void BITMAP_Convert(gBITMAP* source, gBITMAP* destination, int release);

// The bytes of a plane of rows rows of rowBytes bytes; false when it cannot
// be held in one checked block (negative, or beyond 32 bits).
bool BITMAP_PlaneSize(int64_t rowBytes, int64_t rows, uint32_t* size);
// The bytes of a loader's pixel plane of rows rows of rowBytes bytes for a
// picture width pixels wide; false when it is larger than a texture can ever
// be (more than 16384 pixels on a side or 256 MB in the plane), so that the
// loader reports its size error before allocating anything of that size.
bool BITMAP_PictureSize(int64_t width, int64_t rowBytes, int64_t rows, uint32_t* size);
// A checked-allocator block for a picture plane; never null.
uint8_t* BITMAP_AllocPlane(uint32_t size, const char* file, int line);
#define BITMAP_ALLOCPLANE(size) BITMAP_AllocPlane((size), __FILE__, __LINE__)
// A plain-heap palette of 256 black entries; null when none is left.
uint8_t* BITMAP_AllocPalette();
