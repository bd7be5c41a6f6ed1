// GIF files: the first image, read through its colour tables and past any
// extensions, decoded by an LZW decoder that takes its codes straight from
// the data sub-blocks. Rows stay in the order the stream delivers them.
#include "images/Gif_Format.h"

#include <cstring>

#include "system/System.h"

namespace {

const int kClearCode = 256;
const int kEndCode = kClearCode + 1;
const int kFirstCode = kClearCode + 2;
const int kTableSize = 4096;
const int kMaxCodeSize = 12;

// The decoder's state; one GIF is decoded at a time.
SYS_FILE* g_pFile;
uint8_t g_Block[256];  // the current sub-block's data, then the next length byte
int g_nBlockLength;
int g_nByteIndex;  // the next byte to take; the one before it is the current byte
int g_nBitOffset;  // bits of the current byte already used (8: all of them)
int g_nCodeSize;
uint16_t g_Prefix[kTableSize];
uint8_t g_Suffix[kTableSize];
int g_nNextCode;
uint8_t g_nFirstByte;  // the first byte of the string written last
uint8_t g_Stack[kTableSize];
uint8_t* g_pOut;
uint8_t* g_pOutEnd;

// Loads the sub-block whose length byte follows the current data, with the
// length byte after it.
void LoadBlock() {
    const uint8_t length = g_Block[g_nBlockLength];
    g_pFile->Read(g_Block, length + 1u);
    g_nBlockLength = length;
    g_nByteIndex = 0;
}

uint8_t TakeByte() {
    if (g_nByteIndex >= g_nBlockLength) LoadBlock();
    return g_Block[g_nByteIndex++];
}

void ResetTable() {
    g_nCodeSize = 9;
    g_nNextCode = kFirstCode;
}

void AddEntry(int prefix, uint8_t suffix) {
    if (g_nNextCode >= kTableSize) return;
    g_Prefix[g_nNextCode] = static_cast<uint16_t>(prefix);
    g_Suffix[g_nNextCode] = suffix;
    if (++g_nNextCode == 1 << g_nCodeSize && g_nCodeSize < kMaxCodeSize) ++g_nCodeSize;
}

[[noreturn]] void Corrupt() { SYS_Error("GIF_Load::Corrupt image data -> %s", g_pFile->FileName); }

// Decodes codes until the end code. A code that the table does not hold yet
// (other than the one being defined) ends the load as corrupt data.
void Decode() {
    ResetTable();
    int previous = -1;  // none right after a clear code
    for (;;) {
        const int code = GIF_ReadCode();
        if (code == kClearCode) {
            ResetTable();
            previous = -1;
            continue;
        }
        if (code == kEndCode) return;
        if (previous < 0) {
            if (code > kEndCode) Corrupt();
            GIF_WriteString(code);
        } else if (code < g_nNextCode) {
            GIF_WriteString(code);
            AddEntry(previous, g_nFirstByte);
        } else if (code == g_nNextCode) {
            // The string being defined: the previous one and its own first byte.
            AddEntry(previous, g_nFirstByte);
            GIF_WriteString(code);
        } else {
            Corrupt();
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

int GIF_ReadCode() {
    static const uint32_t kMasks[kMaxCodeSize + 1] = {0x0,  0x1,  0x3,   0x7,   0xF,   0x1F, 0x3F,
                                                      0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};
    // Codes are packed least significant bit first; bytes are taken only
    // as the code needs them.
    const int need = g_nBitOffset + g_nCodeSize;
    uint32_t value = g_Block[g_nByteIndex - 1];
    int have = 8;
    for (; have < need; have += 8) value |= static_cast<uint32_t>(TakeByte()) << have;
    const int code = static_cast<int>((value >> g_nBitOffset) & kMasks[g_nCodeSize]);
    g_nBitOffset = need - (have - 8);
    return code;
}

void GIF_WriteString(int code) {
    int depth = 0;
    while (code > kEndCode) {
        g_Stack[depth++] = g_Suffix[code];
        code = g_Prefix[code];
    }
    g_nFirstByte = static_cast<uint8_t>(code);
    if (g_pOut < g_pOutEnd) *g_pOut++ = g_nFirstByte;
    if (g_pOutEnd - g_pOut >= depth) {
        while (depth) *g_pOut++ = g_Stack[--depth];
        return;
    }
    while (depth && g_pOut < g_pOutEnd) *g_pOut++ = g_Stack[--depth];
}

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
    image->width = descriptor[4] | descriptor[5] << 8;
    image->height = descriptor[6] | descriptor[7] << 8;
    image->pitch = image->width;
    if (minimumCodeSize != 8) SYS_Error("GIF_Load::Unsupported format -> %s", file->FileName);
    uint32_t size;
    if (!BITMAP_PictureSize(image->width, image->width, image->height, &size))
        SYS_Error("GIF_Load::Image too large -> %s", file->FileName);
    image->pixels = BITMAP_ALLOCPLANE(size);

    g_pFile = file;
    g_pOut = image->pixels;
    g_pOutEnd = image->pixels + size;
    const uint8_t length = file->ReadChar();
    file->Read(g_Block, length + 1u);
    g_nBlockLength = length;
    g_nByteIndex = 1;
    g_nBitOffset = 0;
    g_nCodeSize = 9;
    Decode();
    // Pixels the stream did not deliver are index 0.
    memset(g_pOut, 0, g_pOutEnd - g_pOut);
}
