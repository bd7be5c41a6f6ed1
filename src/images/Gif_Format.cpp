// GIF files: the first image, read through its colour tables and past any
// extensions, decoded by an LZW decoder that takes its codes straight from
// the data sub-blocks. Rows stay in the order the stream delivers them.
#include "images/Gif_Format.h"

#include <cstring>

#include "system/Sys_Bytes.h"
#include "system/System.h"

namespace {

const int kClearCode = 256;
const int kEndCode = kClearCode + 1;
const int kFirstCode = kClearCode + 2;
const int kTableSize = 4096;
const int kMaxCodeSize = 12;

// The decoder's state for one load; each load has its own, so that loads
// on several threads at once do not meet.
struct GIF_DECODER {
    SYS_FILE* pFile;
    uint8_t Block[256];  // the current sub-block's data, then the next length byte
    int nBlockLength;
    int nByteIndex;  // the next byte to take; the one before it is the current byte
    int nBitOffset;  // bits of the current byte already used (8: all of them)
    int nCodeSize;
    uint16_t Prefix[kTableSize];
    uint8_t Suffix[kTableSize];
    int nNextCode;
    uint8_t nFirstByte;  // the first byte of the string written last
    uint8_t Stack[kTableSize];
    uint8_t* pOut;
    uint8_t* pOutEnd;
};

// Loads the sub-block whose length byte follows the current data, with the
// length byte after it.
void LoadBlock(GIF_DECODER* d) {
    const uint8_t length = d->Block[d->nBlockLength];
    d->pFile->Read(d->Block, length + 1u);
    d->nBlockLength = length;
    d->nByteIndex = 0;
}

uint8_t TakeByte(GIF_DECODER* d) {
    if (d->nByteIndex >= d->nBlockLength) LoadBlock(d);
    return d->Block[d->nByteIndex++];
}

void ResetTable(GIF_DECODER* d) {
    d->nCodeSize = 9;
    d->nNextCode = kFirstCode;
}

void AddEntry(GIF_DECODER* d, int prefix, uint8_t suffix) {
    if (d->nNextCode >= kTableSize) return;
    d->Prefix[d->nNextCode] = static_cast<uint16_t>(prefix);
    d->Suffix[d->nNextCode] = suffix;
    if (++d->nNextCode == 1 << d->nCodeSize && d->nCodeSize < kMaxCodeSize) ++d->nCodeSize;
}

// The next code of the current width.
int ReadCode(GIF_DECODER* d) {
    static const uint32_t kMasks[kMaxCodeSize + 1] = {0x0,  0x1,  0x3,   0x7,   0xF,   0x1F, 0x3F,
                                                      0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};
    // Codes are packed least significant bit first; bytes are taken only
    // as the code needs them.
    const int need = d->nBitOffset + d->nCodeSize;
    uint32_t value = d->Block[d->nByteIndex - 1];
    int have = 8;
    for (; have < need; have += 8) value |= static_cast<uint32_t>(TakeByte(d)) << have;
    const int code = static_cast<int>((value >> d->nBitOffset) & kMasks[d->nCodeSize]);
    d->nBitOffset = need - (have - 8);
    return code;
}

// Writes the string of a code at the output position, as much of it as
// the picture holds.
void WriteString(GIF_DECODER* d, int code) {
    int depth = 0;
    while (code > kEndCode) {
        d->Stack[depth++] = d->Suffix[code];
        code = d->Prefix[code];
    }
    d->nFirstByte = static_cast<uint8_t>(code);
    if (d->pOut < d->pOutEnd) *d->pOut++ = d->nFirstByte;
    if (d->pOutEnd - d->pOut >= depth) {
        while (depth) *d->pOut++ = d->Stack[--depth];
        return;
    }
    while (depth && d->pOut < d->pOutEnd) *d->pOut++ = d->Stack[--depth];
}

[[noreturn]] void Corrupt(const GIF_DECODER* d) { SYS_Error("GIF_Load::Corrupt image data -> %s", d->pFile->FileName); }

// Decodes codes until the end code. A code that the table does not hold yet
// (other than the one being defined) ends the load as corrupt data.
void Decode(GIF_DECODER* d) {
    ResetTable(d);
    int previous = -1;  // none right after a clear code
    for (;;) {
        const int code = ReadCode(d);
        if (code == kClearCode) {
            ResetTable(d);
            previous = -1;
            continue;
        }
        if (code == kEndCode) return;
        if (previous < 0) {
            if (code > kEndCode) Corrupt(d);
            WriteString(d, code);
        } else if (code < d->nNextCode) {
            WriteString(d, code);
            AddEntry(d, previous, d->nFirstByte);
        } else if (code == d->nNextCode) {
            // The string being defined: the previous one and its own first byte.
            AddEntry(d, previous, d->nFirstByte);
            WriteString(d, code);
        } else {
            Corrupt(d);
        }
        previous = code;
    }
}

// Reads the extensions before the image and skips them; the byte after
// them must start the image.
void SkipExtensions(SYS_FILE* file) {
    uint8_t introducer = file->ReadChar();
    while (introducer == 0x21) {
        file->ReadChar();  // label
        uint8_t block[256];
        uint8_t length = file->ReadChar();
        while (length) {
            file->Read(block, length + 1u);
            length = block[length];
        }
        introducer = file->ReadChar();
    }
    if (introducer != 0x2C) SYS_Error("GIF_Load:: Unknown error -> %s ", file->FileName);
}

void ReadColourTable(SYS_FILE* file, uint8_t sizeCode, gBITMAP* image) {
    file->Read(image->palette, 3u << ((sizeCode & 7) + 1));
}

}  // namespace

void GIF_Load(SYS_FILE* file, gBITMAP* image) {
    SYS_ASSERT_AT(file != nullptr, "src\\Gif_Format", __LINE__);
    BITMAP_SetPixelFormat(image, 8, 0, 0, 0, 0, 1);
    uint8_t header[13];
    file->Read(header, sizeof(header));
    if (memcmp(header, "GIF", 3) != 0) SYS_Error("GIF_Load::Not a GIF image file -> %s", file->FileName);
    if (memcmp(header + 3, "87a", 3) != 0 && memcmp(header + 3, "89a", 3) != 0)
        SYS_Error("GIF_Load:: Unsupported version -> %s", file->FileName);
    if (header[10] & 0x80) {
        image->palette = BITMAP_AllocPalette();
        if (!image->palette) SYS_Error("GIF_Load::Can't allocate memory for palette object!");
        ReadColourTable(file, header[10], image);
    }

    SkipExtensions(file);
    // The image descriptor, the local colour table, then the code size.
    uint8_t descriptor[9];
    file->Read(descriptor, sizeof(descriptor));
    if (descriptor[8] & 0x80) {
        if (!image->palette) image->palette = BITMAP_AllocPalette();
        SYS_ASSERT(image->palette != nullptr);
        ReadColourTable(file, descriptor[8], image);
    }
    const uint8_t minimumCodeSize = file->ReadChar();
    image->width = SYS_GetWord(descriptor + 4);
    image->height = SYS_GetWord(descriptor + 6);
    image->pitch = image->width;
    if (minimumCodeSize != 8) SYS_Error("GIF_Load::Unsupported format -> %s", file->FileName);
    uint32_t size;
    if (!BITMAP_PictureSize(image->width, image->width, image->height, &size))
        SYS_Error("GIF_Load::Image too large -> %s", file->FileName);
    image->pixels = BITMAP_ALLOCPLANE(size);

    GIF_DECODER decoder = {};
    decoder.pFile = file;
    decoder.pOut = image->pixels;
    decoder.pOutEnd = image->pixels + size;
    const uint8_t length = file->ReadChar();
    file->Read(decoder.Block, length + 1u);
    decoder.nBlockLength = length;
    decoder.nByteIndex = 1;
    decoder.nBitOffset = 0;
    decoder.nCodeSize = 9;
    Decode(&decoder);
    // Pixels the stream did not deliver are index 0.
    memset(decoder.pOut, 0, decoder.pOutEnd - decoder.pOut);
}
