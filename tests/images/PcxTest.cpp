// The PCX loader: Pillow's files against Pillow's decode, and hand-made
// run-length bodies.
#include <gtest/gtest.h>

#include "ImageTestSupport.h"
#include "TestSupport.h"
#include "images/Pcx_Format.h"

namespace {

// Loads PCX data and compares packed pixel rows, palettes or error texts with values worked out by
// hand or decoded elsewhere. Hand-made files start as a PcxLayout, which MakePcx turns into a
// header, a body and an optional palette, and LoadBytes decodes them from memory. An empty text
// from a load means success, so it is asserted before the record is read.
std::string Fixture(const std::string& name) { return FixtureDir("pcx") + "/" + name; }

// The limits are inclusive: the defaults give xmax - xmin + 1 = 4 columns and ymax - ymin + 1 = 2
// rows.
struct PcxLayout {
    int xmin = 0, ymin = 0, xmax = 3, ymax = 1;
    int planes = 1;
    int bytesPerLine = 4;
};

std::string MakePcx(const PcxLayout& s, const std::string& body, bool withPalette = true) {
    std::string header = Bytes({10, 5, 1, 8}) + Le16(s.xmin) + Le16(s.ymin) + Le16(s.xmax) + Le16(s.ymax);
    // The resizes zero the fields left out and fix the offsets: the plane count lands at 65, the
    // line length at 66 and the body at 128.
    header.resize(65, '\0');
    header += Bytes({s.planes}) + Le16(s.bytesPerLine);
    header.resize(128, '\0');
    std::string palette;
    if (withPalette) {
        palette = "\x0C";
        // Entry 1 is 1, 254, 0 and entry 255 is 255, 0, 127, so a shifted palette or swapped
        // channels show up.
        for (int i = 0; i < 256; ++i) palette += Bytes({i, 255 - i, i / 2});
    }
    return header + body + palette;
}

TEST(Pcx, PillowFilesMatchTheReferenceDecode) {
    for (const char* name : {"pal5.pcx", "pal64.pcx", "rgb33.pcx", "grey33.pcx"}) {
        EXPECT_EQ(MismatchWithReference(Fixture(name)), "") << name;
    }
}

TEST(Pcx, RecordsArePackedWithPlanesInterleavedBlueFirst) {
    Picture odd, colour;
    ASSERT_EQ(LoadPath(Fixture("pal5.pcx"), &odd), "");
    EXPECT_EQ(odd.image.bpp, 8u);
    EXPECT_EQ(odd.image.pitch, 5);  // six bytes per line in the file
    ASSERT_NE(odd.image.palette, nullptr);

    // One row of two pixels, stored as the plane lines Rr, Gg and Bb. The first byte of each line,
    // blue first, makes BGR, and the second bytes make bgr. The letters are below 0xC0, so they
    // are literals and not run lengths.
    PcxLayout layout;
    layout.xmax = 1;
    layout.ymax = 0;
    layout.planes = 3;
    layout.bytesPerLine = 2;
    ASSERT_EQ(LoadBytes(MakePcx(layout, "RrGgBb", false), &colour), "");
    EXPECT_EQ(colour.image.bpp, 24u);
    EXPECT_EQ(colour.image.rmask, 0xFF0000u);
    EXPECT_EQ(colour.image.bmask, 0x0000FFu);
    EXPECT_EQ(colour.image.pitch, 6);
    EXPECT_EQ(colour.image.palette, nullptr);
    EXPECT_EQ(PackedRows(colour.image), "BGRbgr");
}

TEST(Pcx, RunLengthPackets) {
    struct Case {
        const char* name;
        PcxLayout layout;
        std::string body;
        std::string rows;
    };
    PcxLayout wide;  // four columns, six bytes per line: the last two are dropped
    wide.bytesPerLine = 6;
    PcxLayout offset;
    offset.xmin = 10;
    offset.xmax = 19;
    offset.ymax = 0;
    offset.bytesPerLine = 10;
    // A byte of 0xC0 or more holds a run length in its low six bits, and the next byte is the
    // value. In the first case 0xC5 7 and the literal 1 fill a six-byte line, of which four sevens
    // are kept. In the cut run 0xC9 asks for nine fours, three fit after the 1, and the next line
    // starts at the literal 5.
    const Case cases[] = {
        {"run of five", wide, Bytes({0xC5, 7, 1, 0xC6, 3}), Bytes({7, 7, 7, 7, 3, 3, 3, 3})},
        {"run of length zero writes nothing", PcxLayout(), Bytes({0xC0, 9, 1, 2, 3, 4, 5, 6, 7, 8}),
         Bytes({1, 2, 3, 4, 5, 6, 7, 8})},
        {"pair for a literal of 0xC8", PcxLayout(), Bytes({0xC1, 0xC8, 2, 3, 4, 5, 6, 7, 8}),
         Bytes({0xC8, 2, 3, 4, 5, 6, 7, 8})},
        {"run cut at the line end", PcxLayout(), Bytes({1, 0xC9, 4, 5, 6, 7, 8}), Bytes({1, 4, 4, 4, 5, 6, 7, 8})},
        {"xmin 10 to xmax 19", offset, Bytes({0xCA, 2}), std::string(10, '\x02')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picture picture;
        // Without the palette the body is all the file holds after the header.
        ASSERT_EQ(LoadBytes(MakePcx(c.layout, c.body, false) + std::string(768, '\0'), &picture), "");
        EXPECT_EQ(picture.image.width, c.layout.xmax - c.layout.xmin + 1);
        // The expected rows cover the whole picture: 8 bytes for 4 × 2 pixels, 10 for the single
        // row of ten.
        EXPECT_EQ(PackedRows(picture.image).substr(0, c.rows.size()), c.rows);
    }
}

TEST(Pcx, BodyEndingEarlyLeavesTheRowsItDoesNotReachZero) {
    PcxLayout layout;
    layout.xmax = 1;
    layout.planes = 3;
    layout.bytesPerLine = 2;
    Picture picture;
    // The six letters fill the first of two rows. 0xC2 then announces a run of two whose value
    // byte is missing, and the load still succeeds.
    ASSERT_EQ(LoadBytes(MakePcx(layout, "RrGgBb" + Bytes({0xC2}), false), &picture), "");
    EXPECT_EQ(PackedRows(picture.image), "BGRbgr" + std::string(6, '\0'));
}

TEST(Pcx, PaletteIsTheLastBytesOfTheFile) {
    Picture picture;
    ASSERT_EQ(LoadBytes(MakePcx(PcxLayout(), Bytes({0xC8, 0})), &picture), "");
    // Three bytes per entry in file order, so offset 765 is entry 255. The marker 0x0C is not
    // copied, or the first byte would be 12 instead of 0.
    const std::string palette(reinterpret_cast<char*>(picture.image.palette), 768);
    EXPECT_EQ(palette.substr(0, 6), Bytes({0, 255, 0, 1, 254, 0}));
    EXPECT_EQ(palette.substr(765), Bytes({255, 0, 127}));
}

TEST(Pcx, ScanLinesShorterThanTheWidthLeaveTheRestZero) {
    PcxLayout layout;
    layout.bytesPerLine = 2;
    Picture picture;
    ASSERT_EQ(LoadBytes(MakePcx(layout, Bytes({1, 2, 3, 4})), &picture), "");
    // Each four-pixel row takes two bytes from the body, so the second row starts with 3 and not
    // with padding.
    EXPECT_EQ(PackedRows(picture.image), Bytes({1, 2, 0, 0, 3, 4, 0, 0}));
}

TEST(Pcx, OtherPlaneCountsStayInsideTheirRows) {
    for (int planes : {0, 2, 4, 200}) {
        SCOPED_TRACE(planes);
        PcxLayout layout;
        layout.planes = planes;
        Picture picture;
        // The largest case needs 4 × 200 × 2 = 1600 bytes, so the 4000 literals never run out. A
        // count of zero loads too, with a pitch of 0.
        ASSERT_EQ(LoadBytes(MakePcx(layout, std::string(4000, '\x11')), &picture), "");
        EXPECT_EQ(picture.image.bpp, 8u * planes);
        EXPECT_EQ(picture.image.pitch, 4 * planes);
    }
}

TEST(Pcx, RefusedFilesEndWithTheirMessages) {
    PcxLayout backwards;
    backwards.xmax = -2;
    PcxLayout huge;
    // Each side is 32767 + 32768 + 1 = 65536 pixels. The product with three planes is 12 GB, a
    // multiple of 2^32, which would wrap to 0 in 32 bits.
    huge.xmin = huge.ymin = -32768;
    huge.xmax = huge.ymax = 32767;
    huge.planes = 3;
    // The loader is named directly because the dispatch goes by the manufacturer byte, which the
    // first case changes. The bytes left unread are the shortfall: 128 - 61 = 67 for the header,
    // and 768 - 136 = 632 for the palette, where even the whole file is too short.
    ExpectRefusals(
        {
            {"manufacturer byte", "\x0B" + MakePcx(PcxLayout(), "").substr(1),
             "PCX_Load::This is not a PCX File -> picture.bin"},
            {"xmax before xmin", MakePcx(backwards, ""), "PCX_Load::Bad size picture.bin"},
            {"too large for memory", MakePcx(huge, ""), "PCX_Load::Bad size picture.bin"},
            {"shorter than the header", std::string(1, '\x0A') + std::string(60, '\0'),
             "SYS_FILEMEM::Read() -> Can't read 128 Bytes from picture.bin, 67 Bytes Left Unread"},
            {"no room for the palette", MakePcx(PcxLayout(), std::string(8, '\x01'), false),
             "SYS_FILEMEM::Read() -> Can't read 768 Bytes from picture.bin, 632 Bytes Left Unread"},
        },
        PCX_Load);
}

}  // namespace
