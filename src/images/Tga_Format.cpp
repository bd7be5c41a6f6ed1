// TGA files: colour-mapped (24-bit map entries), true-colour of 15, 16, 24
// and 32 bits, and grey pictures, plain or run-length encoded, stored
// bottom-up or top-down. Pixels keep the file's byte order.
#include "images/Tga_Format.h"

#include <cstring>

#include "images/CHeadBuf.h"
#include "system/System.h"
#include "system/Sys_Bytes.h"

namespace {

const uint32_t kHeaderSize = 18;
const uint8_t kTopDown = 0x20;

struct TGA_HEADER {
    uint8_t idLength;
    uint8_t colourMapType;
    uint8_t imageType;
    uint16_t firstEntry;
    uint16_t mapLength;
    uint8_t entrySize;
    uint16_t width;
    uint16_t height;
    uint8_t depth;
    uint8_t descriptor;
};

void ReadHeader(SYS_FILE* file, TGA_HEADER* header) {
    uint8_t raw[kHeaderSize];
    file->Read(raw, kHeaderSize);
    header->idLength = raw[0];
    header->colourMapType = raw[1];
    header->imageType = raw[2];
    header->firstEntry = SYS_GetWord(raw + 3);
    header->mapLength = SYS_GetWord(raw + 5);
    header->entrySize = raw[7];
    header->width = SYS_GetWord(raw + 12);
    header->height = SYS_GetWord(raw + 14);
    header->depth = raw[16];
    header->descriptor = raw[17];
}

void CheckHeader(SYS_FILE* file, const TGA_HEADER& header) {
    switch (header.imageType) {
        case 1:
        case 9:
            if (header.depth != 8) SYS_Error("TGA_Load::Bad pixel format %s", file->FileName);
            if (header.entrySize != 24) SYS_Error("TGA_Load::Bad palette %s", file->FileName);
            break;
        case 3:
        case 11:
            if (header.depth != 8) SYS_Error("TGA_Load::Bad pixel format %s", file->FileName);
            break;
        case 2:
        case 10:
            if (header.depth != 15 && header.depth != 16 && header.depth != 24 && header.depth != 32)
                SYS_Error("TGA_Load::Unsupported pixel format %s", file->FileName);
            break;
        default:
            SYS_Error("TGA_Load::Unsupported image type %s", file->FileName);
    }
    if (header.width == 0 || header.height == 0) SYS_Error("TGA_Load::Unsupported size %s", file->FileName);
}

void SetFormat(const TGA_HEADER& header, gBITMAP* image) {
    switch (header.depth) {
        case 8:
            BITMAP_SetPixelFormat(image, 8, 0, 0, 0, 0, 1);
            break;
        case 15:
        case 16:
            BITMAP_SetPixelFormat(image, 16, 0, 0x7C00, 0x03E0, 0x001F, 1);
            break;
        default:  // 24 and 32: the alpha mask of a 32-bit pixel either way
            BITMAP_SetPixelFormat(image, header.depth, 0xFF000000, 0xFF0000, 0x00FF00, 0x0000FF, 1);
    }
}

// The colour map's entries (blue, green, red) go to the palette slots from
// the first entry on; entries past slot 255 are read and dropped.
void ReadColourMap(SYS_FILE* file, const TGA_HEADER& header, uint8_t* palette) {
    file->Seek(static_cast<int32_t>(kHeaderSize + header.idLength), 0);
    for (uint32_t i = 0; i < header.mapLength; ++i) {
        uint8_t entry[3];
        file->Read(entry, 3);
        const uint32_t slot = header.firstEntry + i;
        if (slot > 255) continue;
        palette[3 * slot] = entry[2];
        palette[3 * slot + 1] = entry[1];
        palette[3 * slot + 2] = entry[0];
    }
}

void MakePalette(SYS_FILE* file, const TGA_HEADER& header, gBITMAP* image) {
    image->palette = BITMAP_AllocPalette();
    if (!image->palette) SYS_Error("TGA_Load::Can't allocate memory for palette object!");
    if (header.imageType == 1 || header.imageType == 9) {
        ReadColourMap(file, header, image->palette);
        return;
    }
    for (int i = 0; i < 256; ++i) memset(image->palette + 3 * i, i, 3);
}

// Where the rows go: the row read n-th lands n rows from the top or from
// the bottom.
struct RowPlacement {
    uint8_t* first;
    int64_t step;
    uint8_t* Row(int64_t n) const { return first + n * step; }
};

// Packets of Bytes-byte pixels: a run repeats one pixel, a raw packet holds
// its pixels. Pixels fill the rows in order, across row ends; those past
// the last row are dropped.
template <int Bytes>
void ReadRleRows(SYS_FILE* file, const TGA_HEADER& header, const RowPlacement& rows) {
    CHeadBuf in(file);
    const int64_t rowPixels = header.width, height = header.height;
    int64_t row = 0;
    uint8_t* out = rows.Row(0);
    int64_t left = rowPixels;  // pixels still free in the current row
    while (row < height) {
        // Past the end of the data every packet gives 0s: the rest of the
        // picture is 0 at once.
        if (in.AtEnd()) {
            memset(out, 0, static_cast<size_t>(left * Bytes));
            while (++row < height) memset(rows.Row(row), 0, static_cast<size_t>(rowPixels * Bytes));
            return;
        }
        const uint8_t packet = in.ReadByte();
        int64_t count = (packet & 0x7F) + 1;
        uint8_t pixel[Bytes];
        if (packet & 0x80) in.Read(pixel, Bytes);
        while (count && row < height) {
            const int64_t n = count < left ? count : left;
            if (packet & 0x80) {
                for (int64_t i = 0; i < n; ++i) memcpy(out + i * Bytes, pixel, Bytes);
            } else {
                in.Read(out, static_cast<uint32_t>(n * Bytes));
            }
            out += n * Bytes;
            count -= n;
            left -= n;
            if (!left && ++row < height) {
                out = rows.Row(row);
                left = rowPixels;
            }
        }
    }
}

void ReadPixels(SYS_FILE* file, const TGA_HEADER& header, gBITMAP* image) {
    file->Seek(static_cast<int32_t>(kHeaderSize + header.idLength), 0);
    if (header.colourMapType) {
        const uint32_t entryBits = header.entrySize == 15 ? 16 : header.entrySize;
        file->Seek(static_cast<int32_t>(entryBits * header.mapLength / 8), 1);
    }
    RowPlacement rows;
    if (header.descriptor & kTopDown) {
        rows = {image->pixels, image->pitch};
    } else {
        rows = {image->pixels + static_cast<int64_t>(image->height - 1) * image->pitch, -image->pitch};
    }
    const uint32_t pixelBytes = image->bpp / 8;
    if (header.imageType < 9) {
        for (int64_t n = 0; n < header.height; ++n) file->Read(rows.Row(n), header.width * pixelBytes);
    } else {
        switch (pixelBytes) {
            case 1:
                ReadRleRows<1>(file, header, rows);
                break;
            case 2:
                ReadRleRows<2>(file, header, rows);
                break;
            case 3:
                ReadRleRows<3>(file, header, rows);
                break;
            default:
                ReadRleRows<4>(file, header, rows);
        }
    }
}

}  // namespace

void TGA_Load(SYS_FILE* file, gBITMAP* image) {
    TGA_HEADER header;
    ReadHeader(file, &header);
    CheckHeader(file, header);
    SetFormat(header, image);
    const int64_t pitch = (static_cast<int64_t>(image->bpp) * header.width + 31) / 32 * 4;
    uint32_t size;
    if (!BITMAP_PictureSize(header.width, pitch, header.height, &size))
        SYS_Error("TGA_Load::Unsupported size %s", file->FileName);
    image->width = header.width;
    image->height = header.height;
    image->pitch = static_cast<int32_t>(pitch);
    if (header.depth == 8) MakePalette(file, header, image);
    image->pixels = BITMAP_ALLOCPLANE(size);
    ReadPixels(file, header, image);
}
