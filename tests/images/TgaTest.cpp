// The TGA loader: Pillow's files against Pillow's decode, and hand-made
// files for the layouts Pillow does not write.
#include <gtest/gtest.h>

#include "ImageTestSupport.h"
#include "TestSupport.h"
#include "images/Tga_Format.h"

namespace {

// Loads TGA files and compares rows, masks, palettes and error texts. Hand-made files are a Header
// built from a TgaLayout, followed by the colour map, if there is one, and the pixels, in that
// order. File rows may run bottom-up or top-down, but the record holds the top row first, so
// expected rows are often in another order than the bytes written. Some image types are not
// recognised by the dispatch, and their tests pass TGA_Load explicitly.
std::string Fixture(const std::string& name) { return FixtureDir("tga") + "/" + name; }

// The defaults describe a valid uncompressed true-colour picture without a colour map, bottom row
// first. A test changes only the fields it is about.
struct TgaLayout {
    int idLength = 0;
    int colourMapType = 0;
    int imageType = 2;
    int firstEntry = 0;
    int mapLength = 0;
    int entrySize = 0;
    int width = 3;
    int height = 2;
    int depth = 24;
    int descriptor = 0;
};

std::string Header(const TgaLayout& s) {
    // The fields add up to 18 bytes, with the width at offset 12, the height at 14 and the depth
    // at 16. The two zeros before the width are the picture's origin. An ID or a map announced
    // here has to be appended by the caller.
    return Bytes({s.idLength, s.colourMapType, s.imageType}) + Le16(s.firstEntry) + Le16(s.mapLength) +
           Bytes({s.entrySize}) + Le16(0) + Le16(0) + Le16(s.width) + Le16(s.height) + Bytes({s.depth, s.descriptor});
}

TEST(Tga, PillowFilesMatchTheReferenceDecode) {
    for (const char* name :
         {"rgb_bl.tga", "rgb_tl.tga", "rgb_bl_rle.tga", "rgb_tl_rle.tga", "rgb_id.tga", "rgba_tl_rle.tga", "narrow.tga",
          "grey.tga", "grey_rle.tga", "palette.tga", "palette_rle.tga"}) {
        // Run-length grey and colour-mapped files are not recognised by the
        // dispatch: the loader is called directly for all of them.
        EXPECT_EQ(MismatchWithReference(Fixture(name), TGA_Load), "") << name;
    }
}

TEST(Tga, RowOrderIdFieldAndCompressionDoNotChangeTheRecord) {
    Picture base;
    ASSERT_EQ(LoadPath(Fixture("rgb_bl.tga"), &base), "");
    for (const char* name : {"rgb_tl.tga", "rgb_bl_rle.tga", "rgb_tl_rle.tga", "rgb_id.tga"}) {
        SCOPED_TRACE(name);
        Picture other;
        ASSERT_EQ(LoadPath(Fixture(name), &other), "");
        // The files hold the same picture, so a difference comes from flipping, skipping the ID or
        // unpacking.
        EXPECT_EQ(PackedRows(other.image), PackedRows(base.image));
    }
}

TEST(Tga, LayoutsByPixelDepth) {
    struct Case {
        const char* name;
        uint32_t bpp, amask, rmask, gmask, bmask;
        int pitch;
    };
    // The alpha mask is set for 24-bit pictures too, although their pixels have no fourth byte, so
    // it does not prove that there is alpha.
    const Case cases[] = {
        {"narrow.tga", 24, 0xFF000000, 0xFF0000, 0x00FF00, 0x0000FF, 12},
        {"rgba_tl_rle.tga", 32, 0xFF000000, 0xFF0000, 0x00FF00, 0x0000FF, 148},
        {"grey.tga", 8, 0, 0, 0, 0, 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picture picture;
        ASSERT_EQ(LoadPath(Fixture(c.name), &picture), "");
        const gBITMAP& image = picture.image;
        EXPECT_EQ(image.bpp, c.bpp);
        EXPECT_EQ(image.amask, c.amask);
        EXPECT_EQ(image.rmask, c.rmask);
        EXPECT_EQ(image.gmask, c.gmask);
        EXPECT_EQ(image.bmask, c.bmask);
        EXPECT_EQ(image.pitch, c.pitch);
        // The alpha of 32-bit files stays inside the pixels; unlike the PNG loader, this one makes
        // no separate plane.
        EXPECT_EQ(image.alpha, nullptr);
    }
}

TEST(Tga, RunsCrossingRowsDecodeLikeTheUncompressedTwin) {
    TgaLayout plain;  // 3 × 2, bottom row first
    TgaLayout rle = plain;
    rle.imageType = 10;
    // A raw packet of 2 pixels, a run of 3 that crosses the row end, a raw 1.
    const std::string stream = Bytes({0x01}) + "AAABBB" + Bytes({0x82}) + "DDD" + Bytes({0x00}) + "FFF";
    // The packet byte holds the count less one, and its top bit marks a run: 0x01 is two raw
    // pixels, 0x82 a run of three, 0x00 one raw pixel. That makes A B D for the bottom row and D D
    // F for the top one.
    const std::string twin = "AAABBBDDDDDDDDDFFF";
    Picture a, b;
    ASSERT_EQ(LoadBytes(Header(plain) + twin, &a), "");
    ASSERT_EQ(LoadBytes(Header(rle) + stream, &b), "");
    EXPECT_EQ(PackedRows(b.image), PackedRows(a.image));
    // The row stored last comes out on top. Comparing only the two records would miss a flip
    // forgotten in both.
    EXPECT_EQ(PackedRows(a.image), "DDDDDDFFFAAABBBDDD");
}

TEST(Tga, FifteenBitPixelsKeepTheirBytesWithFiveBitMasks) {
    TgaLayout layout;
    layout.depth = 15;
    layout.width = 2;
    layout.height = 1;
    Picture picture;
    // Read as little-endian, the pixels are 0x7FFF and 0x801F. The first has all three fives of
    // bits set and is white, the second only the blue ones. Its top bit lies outside the masks: it
    // stays in the stored bytes but does not affect the colour.
    ASSERT_EQ(LoadBytes(Header(layout) + Bytes({0xFF, 0x7F, 0x1F, 0x80}), &picture), "");
    EXPECT_EQ(picture.image.bpp, 16u);
    EXPECT_EQ(picture.image.rmask, 0x7C00u);
    EXPECT_EQ(picture.image.gmask, 0x03E0u);
    EXPECT_EQ(picture.image.bmask, 0x001Fu);
    EXPECT_EQ(picture.image.pitch, 4);
    EXPECT_EQ(PackedRows(picture.image), Bytes({0xFF, 0x7F, 0x1F, 0x80}));
    EXPECT_EQ(ToRgb(picture).bytes, Bytes({255, 255, 255, 0, 0, 255}));
}

TEST(Tga, ColourMapFillsItsSlotsFromTheFirstEntryOn) {
    struct Case {
        const char* name;
        int first, length;
    };
    // Ten entries from 250 on fill the slots 250 to 255, and the last four have no slot. Their 12
    // bytes still have to be read past, or they would be taken for pixels.
    for (const Case& c : {Case{"from entry 10", 10, 5}, Case{"past entry 255", 250, 10}}) {
        SCOPED_TRACE(c.name);
        TgaLayout layout;
        layout.colourMapType = 1;
        layout.imageType = 1;
        layout.firstEntry = c.first;
        layout.mapLength = c.length;
        layout.entrySize = 24;
        layout.depth = 8;
        layout.width = 2;
        layout.height = 1;
        std::string map;
        for (int i = 0; i < c.length; ++i) map += Bytes({i + 1, 100 + i, 200 + i});  // blue, green, red
        Picture picture;
        ASSERT_EQ(LoadBytes(Header(layout) + map + Bytes({static_cast<uint8_t>(c.first), 0}), &picture), "");
        const std::string palette(reinterpret_cast<char*>(picture.image.palette), 768);
        std::string expected(768, '\0');
        // The map stores blue first and the palette red first, so the bytes are reversed. The
        // limit of 256 also keeps the replacement inside the 768 bytes, since the last slot starts
        // at 765.
        for (int i = 0; i < c.length && c.first + i < 256; ++i)
            expected.replace(3 * (c.first + i), 3, Bytes({200 + i, 100 + i, i + 1}));
        EXPECT_EQ(palette, expected);
        EXPECT_EQ(PackedRows(picture.image), Bytes({c.first, 0}));
    }
}

// A colour map in front of true-colour pixels is skipped by its entry size,
// 15 bits taking two bytes like 16.
TEST(Tga, ColourMapBeforeTrueColourPixelsIsSkipped) {
    for (int entrySize : {15, 16, 24, 32}) {
        SCOPED_TRACE(entrySize);
        TgaLayout layout;
        layout.colourMapType = 1;
        layout.mapLength = 5;
        layout.entrySize = entrySize;
        // With the top row first, the rows come out as written below.
        layout.descriptor = 0x20;
        // Integer division gives 2 bytes for 15 and 16 bits, 3 for 24 and 4 for 32. The letter m
        // does not occur in the pixels, so a wrong skip shows in the rows.
        const std::string map(5 * ((entrySize + 1) / 8), 'm');
        Picture picture;
        ASSERT_EQ(LoadBytes(Header(layout) + map + "AAABBBCCCDDDEEEFFF", &picture), "");
        EXPECT_EQ(PackedRows(picture.image), "AAABBBCCCDDDEEEFFF");
    }
}

TEST(Tga, GreyPicturesGetARamp) {
    Picture picture;
    ASSERT_EQ(LoadPath(Fixture("grey.tga"), &picture), "");
    // A grey file has no colour map, so the loader makes the palette itself: entry 200, at offset
    // 600, is 200 in all three channels.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(picture.image.palette) + 600, 3), "\xC8\xC8\xC8");
}

TEST(Tga, RefusedFilesEndWithTheirMessages) {
    // The changes are passed as plain function pointers, so the lambdas cannot capture anything.
    // The 64 bytes are more than the 18 the default picture needs, so the small cases are not
    // refused for missing pixels.
    auto with = [](void (*change)(TgaLayout&)) {
        TgaLayout layout;
        change(layout);
        return Header(layout) + std::string(64, '\0');
    };
    // The cut file has 7 of the 9 bytes of its first row, hence 2 left unread: uncompressed pixels
    // are read a row at a time.
    ExpectRefusals(
        {
            {"type 0", with([](TgaLayout& s) { s.imageType = 0; }), "TGA_Load::Unsupported image type picture.bin"},
            {"type 32", with([](TgaLayout& s) { s.imageType = 32; }), "TGA_Load::Unsupported image type picture.bin"},
            {"colour-mapped 16-bit", with([](TgaLayout& s) {
                 s.imageType = 1;
                 s.depth = 16;
                 // A valid entry size leaves the 16-bit depth as the only reason to refuse.
                 s.entrySize = 24;
             }),
             "TGA_Load::Bad pixel format picture.bin"},
            {"grey 16-bit", with([](TgaLayout& s) {
                 s.imageType = 11;
                 s.depth = 16;
             }),
             "TGA_Load::Bad pixel format picture.bin"},
            {"15-bit colour map", with([](TgaLayout& s) {
                 s.imageType = 9;
                 // The depth is valid here, so the refusal is about the map. Entries of 15 bits
                 // are accepted only where the map is skipped, in front of true-colour pixels.
                 s.depth = 8;
                 s.entrySize = 15;
             }),
             "TGA_Load::Bad palette picture.bin"},
            {"true colour 8-bit", with([](TgaLayout& s) { s.depth = 8; }),
             "TGA_Load::Unsupported pixel format picture.bin"},
            {"width 0", with([](TgaLayout& s) { s.width = 0; }), "TGA_Load::Unsupported size picture.bin"},
            {"height 0", with([](TgaLayout& s) { s.height = 0; }), "TGA_Load::Unsupported size picture.bin"},
            {"too large for memory", with([](TgaLayout& s) {
                 // At 4 bytes per pixel this is about 17 × 10^9 bytes, more than 32 bits can hold.
                 s.width = s.height = 65535;
                 s.depth = 32;
             }),
             "TGA_Load::Unsupported size picture.bin"},
            {"pixels cut short", Header(TgaLayout()) + "AAABBBC",
             "SYS_FILEMEM::Read() -> Can't read 9 Bytes from picture.bin, 2 Bytes Left Unread"},
        },
        TGA_Load);
    Picture greyAlpha;
    // This file goes through the dispatch, and the message carries its full path.
    EXPECT_EQ(LoadPath(Fixture("greyalpha.tga"), &greyAlpha), "TGA_Load::Bad pixel format " + Fixture("greyalpha.tga"));
}

TEST(Tga, RunLengthDataEndingEarlyFillsThePictureAndStops) {
    TgaLayout layout;
    layout.imageType = 10;
    layout.width = 200;
    layout.height = 100;
    Picture picture;
    // 0x81 is a run of two pixels, and then the data stops. Unlike uncompressed pixels cut short,
    // this is no error.
    ASSERT_EQ(LoadBytes(Header(layout) + Bytes({0x81}) + "XYZ", &picture), "");
    const std::string rows = PackedRows(picture.image);
    // A row is 200 × 3 = 600 bytes, so the last of 100 rows starts at 59400. The run fills its
    // first 6 bytes, and the other 594 and all rows above stay zero.
    const size_t bottom = 99 * 600;  // the bottom row comes first in the file
    EXPECT_EQ(rows.substr(bottom, 6), "XYZXYZ");
    EXPECT_EQ(rows.substr(bottom + 6), std::string(594, '\0'));
    EXPECT_EQ(rows.substr(0, bottom), std::string(bottom, '\0'));
}

}  // namespace
