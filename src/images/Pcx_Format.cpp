// PCX files, run-length encoded with 8 bits per plane: one plane with the
// 256-colour palette at the end of the file, or three planes (red, green,
// blue scan lines) that become blue, green, red pixels.
#include "images/Pcx_Format.h"

#include <cstdlib>
#include <cstring>

#include "system/System.h"
#include "system/Sys_Bytes.h"

namespace {

const uint32_t kHeaderSize = 128;
const uint32_t kPaletteSize = 768;

// PCX header words are signed.
int16_t Word(const uint8_t* bytes) { return static_cast<int16_t>(SYS_GetWord(bytes)); }

// Decodes one encoded scan line of lineBytes bytes; a packet that runs past
// its end is cut there. False when the body ends first: the rest of the
// line is then 0.
bool DecodeLine(const uint8_t** in, const uint8_t* end, uint8_t* line, int64_t lineBytes) {
    const uint8_t* from = *in;
    uint8_t* out = line;
    uint8_t* const outEnd = line + lineBytes;
    bool whole = true;
    while (out < outEnd) {
        if (from == end) {
            whole = false;
            break;
        }
        uint8_t value = *from++;
        if (value < 0xC0) {
            *out++ = value;
            continue;
        }
        int64_t count = value & 0x3F;
        if (from == end) {
            whole = false;
            break;
        }
        value = *from++;
        if (count > outEnd - out) count = outEnd - out;
        for (uint8_t* runEnd = out + count; out < runEnd;) *out++ = value;
    }
    memset(out, 0, outEnd - out);
    *in = from;
    return whole;
}

// Puts the planes of a decoded scan line into a row: byte k of plane p goes
// to byte planes - 1 - p of pixel k, so the first plane (red) lands last.
// Columns past the bytes per line are 0.
void PlaceLine(const uint8_t* line, int64_t bytesPerLine, int planes, int64_t width, uint8_t* row) {
    const int64_t stored = bytesPerLine < width ? bytesPerLine : width;
    for (int p = 0; p < planes; ++p) {
        const uint8_t* from = line + p * bytesPerLine;
        uint8_t* to = row + (planes - 1 - p);
        int64_t k = 0;
        for (; k < stored; ++k) to[k * planes] = from[k];
        for (; k < width; ++k) to[k * planes] = 0;
    }
}

// Decodes the body into the rows; rows the body does not reach are 0.
void DecodeBody(const uint8_t* body, uint32_t bodySize, int64_t bytesPerLine, int planes, gBITMAP* image,
                uint32_t size) {
    const int64_t lineBytes = bytesPerLine * planes;
    uint8_t* line = static_cast<uint8_t*>(malloc(static_cast<size_t>(lineBytes)));
    SYS_ASSERT(line != nullptr);
    const uint8_t* in = body;
    for (int32_t y = 0; y < image->height; ++y) {
        uint8_t* row = image->pixels + static_cast<int64_t>(y) * image->pitch;
        const bool whole = DecodeLine(&in, body + bodySize, line, lineBytes);
        PlaceLine(line, bytesPerLine, planes, image->width, row);
        if (!whole) {
            memset(row + image->pitch, 0, image->pixels + size - (row + image->pitch));
            break;
        }
    }
    free(line);
}

}  // namespace

void PCX_Load(SYS_FILE* file, gBITMAP* image) {
    BITMAP_SetPixelFormat(image, 0, 0, 0, 0, 0, 1);
    uint8_t header[kHeaderSize];
    file->Read(header, kHeaderSize);
    if (header[0] != 10) SYS_Error("PCX_Load::This is not a PCX File -> %s", file->FileName);

    const int64_t width = static_cast<int64_t>(Word(header + 8)) - Word(header + 4) + 1;
    const int64_t height = static_cast<int64_t>(Word(header + 10)) - Word(header + 6) + 1;
    const int planes = header[65];
    const int64_t bytesPerLine = Word(header + 66);
    uint32_t size;
    if (width <= 0 || height <= 0 || !BITMAP_PictureSize(width, width * planes, height, &size))
        SYS_Error("PCX_Load::Bad size %s", file->FileName);
    image->bpp = 8 * planes;
    if (image->bpp == 24) BITMAP_SetPixelFormat(image, 24, 0, 0xFF0000, 0x00FF00, 0x0000FF, 0);
    image->width = static_cast<int32_t>(width);
    image->height = static_cast<int32_t>(height);
    image->pitch = static_cast<int32_t>(width * planes);

    // The picture first: the record owns it when a failure ends the load.
    image->pixels = BITMAP_ALLOCPLANE(size);
    const uint32_t bodySize = file->Size - kHeaderSize;
    uint8_t* body = BITMAP_ALLOCPLANE(bodySize);
    file->Read(body, bodySize);
    if (bytesPerLine > 0 && planes > 0) {
        DecodeBody(body, bodySize, bytesPerLine, planes, image, size);
    } else {
        memset(image->pixels, 0, size);
    }
    SYS_SAFEFREE(body);

    if (planes != 1) return;
    file->Seek(-static_cast<int32_t>(kPaletteSize), 2);
    image->palette = BITMAP_AllocPalette();
    if (!image->palette) SYS_Error("PCX_Load:: Can't allocate memory for palette object!");
    file->Read(image->palette, kPaletteSize);
}
