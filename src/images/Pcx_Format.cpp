// PCX files, run-length encoded with 8 bits per plane: one plane with the
// 256-colour palette at the end of the file, or three planes (red, green,
// blue scan lines) that become blue, green, red pixels.
#include "Pcx_Format.h"

#include <cstring>

#include "System.h"

namespace {

const uint32_t kHeaderSize = 128;
const uint32_t kPaletteSize = 768;

int16_t Word(const uint8_t* bytes) { return static_cast<int16_t>(bytes[0] | bytes[1] << 8); }

// Decodes the body into the rows. Within a scan line the planes follow each
// other; the byte of plane p goes to byte planes - 1 - p of its pixel, so the
// first plane (red) lands last. A packet that runs past the end of the scan
// line is cut there. Rows the body does not reach stay 0.
void DecodeBody(const uint8_t* body, uint32_t bodySize, int64_t bytesPerLine, int planes, gBITMAP* image,
                uint32_t size) {
    const uint8_t* in = body;
    const uint8_t* const end = body + bodySize;
    const int64_t lineBytes = bytesPerLine * planes;
    // Columns beyond the bytes per line are never written.
    if (bytesPerLine < image->width) memset(image->pixels, 0, size);
    for (int32_t y = 0; y < image->height; ++y) {
        uint8_t* row = image->pixels + static_cast<int64_t>(y) * image->pitch;
        int64_t s = 0, k = 0;
        int offset = planes - 1;
        while (s < lineBytes) {
            if (in == end) {
                memset(row, 0, image->pixels + size - row);
                return;
            }
            uint8_t value = *in++;
            int count = 1;
            if (value >= 0xC0) {
                count = value & 0x3F;
                if (in == end) {
                    memset(row, 0, image->pixels + size - row);
                    return;
                }
                value = *in++;
            }
            for (; count > 0 && s < lineBytes; --count) {
                if (k < image->width) row[planes * k + offset] = value;
                if (++s % bytesPerLine == 0) {
                    k = 0;
                    --offset;
                } else {
                    ++k;
                }
            }
        }
    }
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
    if (width <= 0 || height <= 0 || !BITMAP_PlaneSize(width * planes, height, &size))
        SYS_Error("PCX_Load::Bad size %s", file->FileName);
    image->bpp = 8 * planes;
    if (image->bpp == 24) BITMAP_SetPixelFormat(image, 24, 0, 0xFF0000, 0x00FF00, 0x0000FF, 0);
    image->width = static_cast<int32_t>(width);
    image->height = static_cast<int32_t>(height);
    image->pitch = static_cast<int32_t>(width * planes);

    const uint32_t bodySize = file->Size - kHeaderSize;
    uint8_t* body = BITMAP_ALLOCPLANE(bodySize);
    file->Read(body, bodySize);
    image->pixels = BITMAP_ALLOCPLANE(size);
    if (bytesPerLine > 0) {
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
