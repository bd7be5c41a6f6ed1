// Bitmap files: the OS/2 1.x header and the Windows and OS/2 2.x headers of
// 16 to 64 bytes; 8-bit palette and 24-bit pixels, plain or run-length
// encoded. Rows are stored bottom row first and turned over after reading.
#include "images/BMP_Format.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "images/CHeadBuf.h"
#include "system/System.h"

namespace {

const uint16_t kSignature = 0x4D42;  // "BM"
const uint32_t kOS2Header = 12;

// The header of the picture being loaded.
struct BMP_HEADER {
    uint32_t bitsOffset;
    uint32_t headerSize;
    int64_t width;
    int64_t height;
    uint16_t planes;
    uint16_t bitCount;
    uint32_t compression;
    uint32_t coloursUsed;
    bool topDown;  // a negative height: rows stored top row first
};

bool LongHeader(uint32_t size) { return size >= 16 && size <= 64 && (size % 4 == 0 || size == 42 || size == 46); }

// Reads the fields of a long header after width, height, planes and bit
// count, each only when the header is long enough to hold it.
void ReadLongHeaderTail(SYS_FILE* file, BMP_HEADER* header) {
    const uint32_t size = header->headerSize;
    const uint32_t maxColours = header->bitCount < 32 ? 1u << header->bitCount : UINT32_MAX;
    header->compression = size > 16 ? file->ReadLong() : 0;
    if (size > 20) file->ReadLong();  // image size
    if (size > 24) file->ReadLong();  // resolutions
    if (size > 28) file->ReadLong();
    header->coloursUsed = size > 32 ? file->ReadLong() : maxColours;
    if (size > 36) file->ReadLong();  // colours important
    for (uint32_t end = 40; end < 48; end += 2)
        if (size > end) file->ReadWord();  // OS/2 2.x units, reserved, recording, rendering
    for (uint32_t end = 48; end < 64; end += 4)
        if (size > end) file->ReadLong();  // OS/2 2.x sizes, colour encoding, identifier
    if (header->bitCount == 8 && header->coloursUsed == 0) header->coloursUsed = 256;
    header->coloursUsed = std::min(header->coloursUsed, maxColours);
}

void ReadHeader(SYS_FILE* file, BMP_HEADER* header) {
    memset(header, 0, sizeof(*header));
    if (file->ReadWord() != kSignature) SYS_Error("BMP_Load::Unknown format %s", file->FileName);
    file->ReadLong();  // file size
    file->ReadWord();
    file->ReadWord();
    header->bitsOffset = file->ReadLong();
    header->headerSize = file->ReadLong();
    if (header->headerSize == kOS2Header) {
        header->width = file->ReadWord();
        header->height = file->ReadWord();
        header->planes = file->ReadWord();
        header->bitCount = file->ReadWord();
        header->coloursUsed = 256;
    } else if (LongHeader(header->headerSize)) {
        header->width = static_cast<int32_t>(file->ReadLong());
        header->height = static_cast<int32_t>(file->ReadLong());
        header->planes = file->ReadWord();
        header->bitCount = file->ReadWord();
        ReadLongHeaderTail(file, header);
    } else {
        SYS_Error("BMP_Load::Unsupported cbFix %s", file->FileName);
    }
    if (header->height < 0) {
        header->topDown = true;
        header->height = -header->height;
    }
    if (header->width <= 0 || header->height == 0) SYS_Error("BMP_Load::Bad size %s", file->FileName);
    if (header->planes != 1) SYS_Error("BMP_Load::Bad number of planes %s", file->FileName);
    if (header->bitCount != 8 && header->bitCount != 24)
        SYS_Error("BMP_Load::Unsupported pixel format %s", file->FileName);
}

// Reads the colour table into the palette as red, green, blue.
void ReadColourTable(SYS_FILE* file, const BMP_HEADER& header, uint8_t* palette) {
    const bool os2 = header.headerSize == kOS2Header;
    const uint32_t entrySize = os2 ? 3 : 4;
    file->Seek(static_cast<int32_t>(os2 ? 26 : 14 + header.headerSize), 0);
    for (uint32_t i = 0; i < header.coloursUsed; ++i) {
        uint8_t entry[4];
        file->Read(entry, entrySize);
        palette[3 * i] = entry[2];
        palette[3 * i + 1] = entry[1];
        palette[3 * i + 2] = entry[0];
    }
}

// Compression 1: byte runs, literal runs, end of line, end of bitmap and
// delta. Skipped bytes become index 0; nothing goes past the pixel buffer.
void DecodeRle8(SYS_FILE* file, gBITMAP* image, uint32_t size) {
    CHeadBuf in(file);
    uint8_t* const start = image->pixels;
    uint8_t* const end = start + size;
    const int64_t pitch = image->pitch;
    uint8_t* p = start;
    int64_t x = 0, y = 0;
    auto zeroTo = [&](uint8_t* to) {
        to = std::min(to, end);
        if (to > p) memset(p, 0, to - p);
        p = std::max(p, to);
    };
    while (p < end) {
        const uint8_t count = in.ReadByte();
        const uint8_t value = in.ReadByte();
        if (count) {
            for (uint8_t* runEnd = p + std::min<int64_t>(count, end - p); p < runEnd;) *p++ = value;
            x += count;
        } else if (value == 0) {  // end of line
            uint8_t* rowEnd = start + std::min<int64_t>((y + 1) * pitch, size);
            if (x < pitch) zeroTo(rowEnd);
            p = rowEnd;
            x = 0;
            if (++y >= image->height) return;
        } else if (value == 1) {  // end of bitmap
            if (y < image->height) zeroTo(end);
            return;
        } else if (value == 2) {  // delta
            const uint8_t dx = in.ReadByte();
            const uint8_t dy = in.ReadByte();
            zeroTo(p + std::min<int64_t>(dy * pitch + dx, end - p));
            x += dx;
            y += dy;
            if (y >= image->height) return;
        } else {  // literal bytes, padded to an even count
            for (uint8_t i = 0; i < value; ++i) {
                const uint8_t byte = in.ReadByte();
                if (p < end) *p++ = byte;
            }
            x += value;
            if (value & 1) in.ReadByte();
        }
    }
}

// Compression 2: two 4-bit indices per byte, the even column in the high
// half. The buffer starts cleared; skips write nothing.
void DecodeRle4(SYS_FILE* file, gBITMAP* image, uint32_t size) {
    CHeadBuf in(file);
    uint8_t* const pixels = image->pixels;
    const int64_t pitch = image->pitch;
    int64_t x = 0, y = 0;
    memset(pixels, 0, size);
    auto inside = [&]() { return y * pitch + x / 2 < size; };
    auto put = [&](uint8_t index) {
        uint8_t& byte = pixels[y * pitch + x / 2];
        byte = (x & 1) ? (byte & 0xF0) | index : (byte & 0x0F) | index << 4;
        ++x;
    };
    while (inside()) {
        const uint8_t count = in.ReadByte();
        const uint8_t value = in.ReadByte();
        if (count) {
            for (uint8_t i = 0; i < count && inside(); ++i) put((i & 1) ? value & 0x0F : value >> 4);
        } else if (value == 0) {  // end of line
            x = 0;
            if (++y >= image->height) return;
        } else if (value == 1) {  // end of bitmap
            return;
        } else if (value == 2) {  // delta
            x += in.ReadByte();
            y += in.ReadByte();
            if (y >= image->height) return;
        } else {  // literal indices, their bytes padded to an even count
            const int bytes = (value + 1) / 2;
            for (int i = 0; i < bytes; ++i) {
                const uint8_t pair = in.ReadByte();
                if (inside()) put(pair >> 4);
                if (2 * i + 1 < value && inside()) put(pair & 0x0F);
            }
            if (bytes & 1) in.ReadByte();
        }
    }
}

void ReadPixels(SYS_FILE* file, const BMP_HEADER& header, gBITMAP* image, uint32_t size) {
    file->Seek(static_cast<int32_t>(header.bitsOffset), 0);
    if (header.headerSize == kOS2Header || header.compression == 0)
        file->Read(image->pixels, size);
    else if (header.compression == 1)
        DecodeRle8(file, image, size);
    else if (header.compression == 2)
        DecodeRle4(file, image, size);
    else
        SYS_Error("BMP_Load::Unsupported compression method %s", file->FileName);
}

// Exchanges rows i and height - 1 - i through a one-row buffer.
void TurnRows(gBITMAP* image) {
    const size_t pitch = static_cast<size_t>(image->pitch);
    uint8_t* row = static_cast<uint8_t*>(malloc(pitch));
    SYS_ASSERT(row != nullptr);
    for (int32_t i = 0; i < image->height / 2; ++i) {
        uint8_t* top = image->pixels + i * pitch;
        uint8_t* bottom = image->pixels + (image->height - 1 - i) * pitch;
        memcpy(row, top, pitch);
        memcpy(top, bottom, pitch);
        memcpy(bottom, row, pitch);
    }
    free(row);
}

}  // namespace

void BMP_Load(SYS_FILE* file, gBITMAP* image) {
    BMP_HEADER header;
    ReadHeader(file, &header);
    const int64_t pitch = (header.width * header.bitCount + 31) / 32 * 4;
    uint32_t size;
    if (!BITMAP_PictureSize(header.width, pitch, header.height, &size))
        SYS_Error("BMP_Load::Bad size %s", file->FileName);

    if (header.bitCount == 8)
        BITMAP_SetPixelFormat(image, 8, 0, 0, 0, 0, 1);
    else
        BITMAP_SetPixelFormat(image, 24, 0, 0xFF0000, 0x00FF00, 0x0000FF, 1);
    image->width = static_cast<int32_t>(header.width);
    image->height = static_cast<int32_t>(header.height);
    image->pitch = static_cast<int32_t>(pitch);
    if (header.bitCount == 8) {
        image->palette = BITMAP_AllocPalette();
        if (!image->palette) SYS_Error("BMP_Load::Can't allocate memory for palette object!");
        ReadColourTable(file, header, image->palette);
    }
    image->pixels = BITMAP_ALLOCPLANE(size);
    ReadPixels(file, header, image, size);
    if (!header.topDown) TurnRows(image);
}
