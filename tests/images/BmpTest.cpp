// The BMP loader: Pillow's and ImageMagick's files against Pillow's decode,
// every header size, and hand-made run-length streams.
#include <gtest/gtest.h>

#include "ImageTestSupport.h"
#include "TestSupport.h"
#include "images/BMP_Format.h"

namespace {

// Fixture files sit in one folder. The full path matters beyond opening the file, because the
// loader's messages end with it and the refusal tests rebuild it here.
std::string Fixture(const std::string& name) { return FixtureDir("bmp") + "/" + name; }

// The defaults describe an uncompressed 4 × 3 picture with 8 bits per pixel. Its rows are 4 bytes
// long, so they need no padding and 12 bytes of pixels fill it. A test changes just the fields it
// is about.
struct BmpLayout {
    int32_t width = 4;
    int32_t height = 3;
    int bitCount = 8;
    int compression = 0;
    int planes = 1;
    // Zero stands for a full table of 256 entries, so an 8-bit layout that keeps it should carry
    // ColourTable(256).
    uint32_t coloursUsed = 0;
    uint32_t headerSize = 40;
    std::string colourTable;  // entries of blue, green, red, 0
    std::string pixels;
};

// Nothing is checked here: fields go out as given, so that the refusal tests can build headers
// with a zero width or two planes.
std::string MakeBmp(const BmpLayout& layout) {
    std::string info = Le32(layout.headerSize) + Le32(static_cast<uint32_t>(layout.width)) +
                       Le32(static_cast<uint32_t>(layout.height)) + Le16(layout.planes) + Le16(layout.bitCount) +
                       Le32(layout.compression) + Le32(static_cast<uint32_t>(layout.pixels.size())) + Le32(2835) +
                       Le32(2835) + Le32(layout.coloursUsed) + Le32(0);
    // The fields above add up to 40 bytes. A headerSize of 108 appends 68 zero bytes, while one
    // below 40 would cut fields off the end.
    info.resize(layout.headerSize, '\0');
    // The 14 is the file header written below: 2 + 4 + 2 + 2 + 4 bytes. With a 40-byte header and
    // 256 table entries of 4 bytes the pixels start at 14 + 40 + 1024 = 1078.
    const uint32_t offset = static_cast<uint32_t>(14 + info.size() + layout.colourTable.size());
    // The stored file size is kept away from the values the TGA test catches.
    return "BM" + Le32(0x4444) + Le16(0) + Le16(0) + Le32(offset) + info + layout.colourTable + layout.pixels;
}

// A colour table whose entry i is blue i, green 2i, red 3i.
std::string ColourTable(int entries) {
    std::string table;
    // The mask wraps values above 255: entry 200 has blue 200, green 400 - 256 = 144 and red 600 -
    // 512 = 88.
    for (int i = 0; i < entries; ++i) table += Bytes({i & 0xFF, (2 * i) & 0xFF, (3 * i) & 0xFF, 0});
    return table;
}

TEST(Bmp, PillowAndImageMagickFilesMatchTheReferenceDecode) {
    for (const char* name : {"pal8.bmp", "rgb24.bmp", "wide801.bmp", "rle8.bmp"}) {
        EXPECT_EQ(MismatchWithReference(Fixture(name)), "") << name;
    }
}

TEST(Bmp, RecordKeepsTheFileByteOrderAndRowSize) {
    Picture colour, palette;
    ASSERT_EQ(LoadPath(Fixture("rgb24.bmp"), &colour), "");
    EXPECT_EQ(colour.image.bpp, 24u);
    // The masks apply to a pixel read with its lowest byte first. Blue comes first in the file, so
    // it has the lowest mask and red the highest.
    EXPECT_EQ(colour.image.rmask, 0xFF0000u);
    EXPECT_EQ(colour.image.gmask, 0x00FF00u);
    EXPECT_EQ(colour.image.bmask, 0x0000FFu);
    EXPECT_EQ(colour.image.pitch, 88);  // 29 × 3 rounded up to 4
    EXPECT_EQ(colour.image.palette, nullptr);
    ASSERT_EQ(LoadPath(Fixture("pal8.bmp"), &palette), "");
    EXPECT_EQ(palette.image.bpp, 8u);
    EXPECT_EQ(palette.image.pitch, 32);
    EXPECT_NE(palette.image.palette, nullptr);

    BmpLayout layout;
    layout.width = 1;
    layout.height = 2;
    layout.bitCount = 24;
    // Two rows of one 3-byte pixel and one pad byte; the file's first row is the bottom one.
    layout.pixels = Bytes({1, 2, 3, 0, 4, 5, 6, 0});
    Picture narrow;
    ASSERT_EQ(LoadBytes(MakeBmp(layout), &narrow), "");
    EXPECT_EQ(narrow.image.pitch, 4);
    // The record holds the rows top first but keeps the pad bytes, so the expected bytes are 4, 5,
    // 6, 0, 1, 2, 3, 0.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(narrow.image.pixels), 8),
              layout.pixels.substr(4) + layout.pixels.substr(0, 4));
}

TEST(Bmp, EveryAcceptedHeaderSizeGivesTheSameRecord) {
    for (const char* name : {"pal8", "rgb24"}) {
        Picture usual;
        ASSERT_EQ(LoadPath(Fixture(std::string(name) + ".bmp"), &usual), "");
        // The same picture is stored behind headers of different lengths, so a field or colour
        // table read from the wrong offset shows up as a difference from the usual file.
        for (int size : {12, 16, 20, 24, 36, 42, 46, 52, 64}) {
            SCOPED_TRACE(std::string(name) + " header " + std::to_string(size));
            Picture variant;
            ASSERT_EQ(LoadPath(Fixture(std::string(name) + "_h" + std::to_string(size) + ".bmp"), &variant), "");
            EXPECT_EQ(variant.image.width, usual.image.width);
            EXPECT_EQ(variant.image.pitch, usual.image.pitch);
            EXPECT_EQ(PackedRows(variant.image), PackedRows(usual.image));
            if (usual.image.palette) {
                // The record's palette is 256 entries of 3 bytes, 768 in all, whatever the header
                // size of the file.
                EXPECT_EQ(std::string(reinterpret_cast<char*>(variant.image.palette), 768),
                          std::string(reinterpret_cast<char*>(usual.image.palette), 768));
            }
        }
        for (int size : {41, 68}) {
            const std::string path = Fixture(std::string(name) + "_h" + std::to_string(size) + ".bmp");
            Picture refused;
            EXPECT_EQ(LoadPath(path, &refused), "BMP_Load::Unsupported cbFix " + path);
        }
    }
}

TEST(Bmp, ColoursUsedLimitsTheEntriesRead) {
    BmpLayout layout;
    layout.coloursUsed = 16;
    layout.colourTable = ColourTable(16);
    // All 12 pixels use index 15, the last entry that the 16-entry table holds.
    layout.pixels = std::string(12, '\x0F');
    Picture picture;
    ASSERT_EQ(LoadBytes(MakeBmp(layout), &picture), "");
    const std::string palette(reinterpret_cast<char*>(picture.image.palette), 768);
    // Entry 15 starts at byte 15 × 3 = 45. The file stores it as 15, 30, 45, 0; the record swaps
    // the order and drops the fourth byte.
    EXPECT_EQ(palette.substr(45, 3), Bytes({45, 30, 15}));  // entry 15 as red, green, blue
    // Entries 16 to 255 take up 768 - 48 = 720 bytes and must be zero. Reading on past the table
    // would put pixel bytes here.
    EXPECT_EQ(palette.substr(48), std::string(720, '\0'));
}

TEST(Bmp, NegativeHeightIsReadTopDown) {
    BmpLayout bottomUp;
    bottomUp.colourTable = ColourTable(256);
    // The first four bytes are the bottom row, so the record's top row is "ijkl".
    bottomUp.pixels = "abcdefghijkl";
    BmpLayout topDown = bottomUp;
    topDown.height = -3;
    // The same picture with its top row first, which a negative height announces. Both files must
    // give equal records, and the record's height is positive.
    topDown.pixels = "ijklefghabcd";
    Picture a, b;
    ASSERT_EQ(LoadBytes(MakeBmp(bottomUp), &a), "");
    ASSERT_EQ(LoadBytes(MakeBmp(topDown), &b), "");
    EXPECT_EQ(PackedRows(a.image), "ijklefghabcd");
    EXPECT_EQ(PackedRows(b.image), PackedRows(a.image));
    EXPECT_EQ(b.image.height, 3);
}

struct RleCase {
    const char* name;
    int compression;
    std::string stream;
    std::string rows;  // the record's rows, top row first
};

TEST(Bmp, RunLengthStreamsDecodeWithSkippedPixelsZero) {
    // The pictures are 4 × 3 and fill from the bottom row up. In the first stream 2, 7 writes two
    // sevens; 0, 0 moves up to the middle row; 0, 2, 1, 1 moves one right and one up; 0, 3 copies
    // 1, 2, 3 and skips a pad byte; 0, 1 ends. The middle row stays zero. In the 4-bit streams the
    // expected rows hold two pixels per byte: 3, 0x12 gives pixels 1, 2, 1, stored as 0x12, 0x10.
    const RleCase cases[] = {
        {"8-bit runs, end of line, delta, literal, end of bitmap", 1,
         Bytes({2, 7, 0, 0, 0, 2, 1, 1, 0, 3, 1, 2, 3, 0, 0, 1}), Bytes({0, 1, 2, 3, 0, 0, 0, 0, 7, 7, 0, 0})},
        {"8-bit end of bitmap in the middle", 1, Bytes({1, 9, 0, 1}), Bytes({0, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0})},
        {"8-bit run longer than the picture", 1, Bytes({255, 4}), std::string(12, '\x04')},
        {"8-bit odd literal skips its pad byte", 1, Bytes({0, 3, 1, 2, 3, 0xEE, 1, 9, 0, 1}),
         Bytes({0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 9})},
        {"8-bit literal run past the end", 1, Bytes({0, 0, 0, 0, 3, 5, 0, 5, 1, 2, 3, 4, 5, 6}),
         Bytes({5, 5, 5, 1, 0, 0, 0, 0, 0, 0, 0, 0})},
        {"8-bit stream ending early", 1, Bytes({3, 6}), Bytes({0, 0, 0, 0, 0, 0, 0, 0, 6, 6, 6, 0})},
        {"4-bit runs and literals", 2, Bytes({3, 0x12, 0, 0, 0, 3, 0x34, 0x50, 0, 0, 0, 2, 2, 0, 1, 0xF0, 0, 1}),
         Bytes({0, 0xF0, 0, 0, 0x34, 0x50, 0, 0, 0x12, 0x10, 0, 0})},
        {"4-bit literal of three bytes skips its pad byte", 2,
         Bytes({0, 5, 0xAB, 0xCD, 0xE0, 0xFF, 0, 0, 2, 0x77, 0, 1}),
         Bytes({0, 0, 0, 0, 0x77, 0, 0, 0, 0xAB, 0xCD, 0xE0, 0})},
    };
    for (const RleCase& c : cases) {
        SCOPED_TRACE(c.name);
        BmpLayout layout;
        layout.compression = c.compression;
        layout.colourTable = ColourTable(256);
        layout.pixels = c.stream;
        Picture picture;
        ASSERT_EQ(LoadBytes(MakeBmp(layout), &picture), "");
        EXPECT_EQ(PackedRows(picture.image), c.rows);
    }
}

TEST(Bmp, RefusedFilesEndWithTheirMessages) {
    // Starts from a file with a full colour table and 12 pixel bytes, so the one change made is
    // what causes the refusal. The parameter is a plain function pointer, so the lambdas passed in
    // can't capture anything.
    auto with = [](void (*change)(BmpLayout&)) {
        BmpLayout layout;
        layout.colourTable = ColourTable(256);
        layout.pixels = std::string(12, '\0');
        change(layout);
        return MakeBmp(layout);
    };
    // In "pixels cut short" the picture needs 12 bytes and the file has 7, hence 5 left unread.
    ExpectRefusals(
        {
            {"width 0", with([](BmpLayout& s) { s.width = 0; }), "BMP_Load::Bad size picture.bin"},
            {"height 0", with([](BmpLayout& s) { s.height = 0; }), "BMP_Load::Bad size picture.bin"},
            {"negative width", with([](BmpLayout& s) { s.width = -4; }), "BMP_Load::Bad size picture.bin"},
            {"too large for memory", with([](BmpLayout& s) {
                 // Both sides are positive, so a check of the sign alone would let them through;
                 // their product is near 2 to the power 62.
                 s.width = 0x7FFFFFF0;
                 s.height = 0x7FFFFFF0;
             }),
             "BMP_Load::Bad size picture.bin"},
            {"two planes", with([](BmpLayout& s) { s.planes = 2; }), "BMP_Load::Bad number of planes picture.bin"},
            {"4 bits", with([](BmpLayout& s) { s.bitCount = 4; }), "BMP_Load::Unsupported pixel format picture.bin"},
            {"32 bits", with([](BmpLayout& s) { s.bitCount = 32; }), "BMP_Load::Unsupported pixel format picture.bin"},
            {"compression 3", with([](BmpLayout& s) { s.compression = 3; }),
             "BMP_Load::Unsupported compression method picture.bin"},
            {"header 108", with([](BmpLayout& s) { s.headerSize = 108; }), "BMP_Load::Unsupported cbFix picture.bin"},
            {"pixels cut short", with([](BmpLayout& s) { s.pixels.resize(7); }),
             "SYS_FILEMEM::Read() -> Can't read 12 Bytes from picture.bin, 5 Bytes Left Unread"},
            {"not a bitmap", "BA" + std::string(60, '\0'), "BMP_Load::Unknown format picture.bin"},
        },
        BMP_Load);
    // The same refusal on complete files from the fixture folder, where the message ends with the
    // real path instead of picture.bin.
    for (const char* name : {"bits1.bmp", "bits4.bmp", "bits32.bmp"}) {
        Picture picture;
        EXPECT_EQ(LoadPath(Fixture(name), &picture), "BMP_Load::Unsupported pixel format " + Fixture(name));
    }
}

}  // namespace
