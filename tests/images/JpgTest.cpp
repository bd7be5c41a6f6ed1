// The JPEG loader against Pillow's decode of the same files.
#include <gtest/gtest.h>

#include <algorithm>

#include "ImageTestSupport.h"
#include "TestSupport.h"
#include "images/Jpg_Format.h"
#include "system/System.h"

namespace {

std::string Fixture(const char* name) { return FixtureDir("jpg") + "/" + name; }

// Grey pictures stay at 8 bits with a palette; ToRgb expands them, so both kinds can be compared
// with an RGB reference. The pitch check rules out row padding.
TEST(Jpg, ColourAndGreyPicturesMatchTheReferenceDecode) {
    struct Case {
        const char* name;
        uint32_t bpp;
    };
    for (const Case& c :
         {Case{"colour.jpg", 24}, Case{"grey.jpg", 8}, Case{"progressive.jpg", 24}, Case{"bigsegment.jpg", 24}}) {
        SCOPED_TRACE(c.name);
        Picture picture;
        ASSERT_EQ(LoadPath(Fixture(c.name), &picture), "");
        const gBITMAP& image = picture.image;
        EXPECT_EQ(image.bpp, c.bpp);
        EXPECT_EQ(image.pitch, image.width * static_cast<int>(c.bpp / 8));
        EXPECT_EQ(image.alpha, nullptr);
        EXPECT_EQ(Difference(ToRgb(picture), ReferenceDecode(Fixture(c.name), "RGB")), "");
    }
}

TEST(Jpg, ColourLayoutIsRedFirstAndGreyHasARamp) {
    Picture colour;
    ASSERT_EQ(LoadPath(Fixture("colour.jpg"), &colour), "");
    EXPECT_EQ(colour.image.width, 800);
    EXPECT_EQ(colour.image.height, 600);
    EXPECT_EQ(colour.image.pitch, 2400);
    EXPECT_EQ(colour.image.rmask, 0x0000FFu);
    EXPECT_EQ(colour.image.gmask, 0x00FF00u);
    EXPECT_EQ(colour.image.bmask, 0xFF0000u);
    EXPECT_EQ(colour.image.amask, 0u);
    EXPECT_EQ(colour.image.palette, nullptr);
    Rgb reference = ReferenceDecode(Fixture("colour.jpg"), "RGB");
    // Compares the first row, 800 × 3 bytes, without ToRgb, so the byte order in memory is checked
    // and not just the masks.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(colour.image.pixels), 2400), reference.bytes.substr(0, 2400));

    Picture grey;
    ASSERT_EQ(LoadPath(Fixture("grey.jpg"), &grey), "");
    EXPECT_EQ(grey.image.pitch, grey.image.width);
    ASSERT_NE(grey.image.palette, nullptr);
    // Byte 600 is where entry 200 starts, and 0xC8 is 200: in a grey ramp each entry holds its own
    // index three times.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(grey.image.palette) + 600, 3), "\xC8\xC8\xC8");
}

TEST(Jpg, TruncatedFileYieldsAFullPictureAndLogsTheWarning) {
    const std::string log = MakeTempDir() + "/test.log";
    EnsureEngine();
    // The log has to be open before the load, since the warning is written while decoding.
    SYS_CreateLog(log.c_str());
    Picture picture;
    std::string error = LoadPath(Fixture("truncated.jpg"), &picture);
    // Closed before the assertion, which would leave the function on failure, and before the log
    // is read back.
    SYS_CloseLog();
    ASSERT_EQ(error, "");
    EXPECT_EQ(picture.image.width, 800);
    EXPECT_EQ(picture.image.height, 600);
    // The rows before the cut are those of the whole file.
    Rgb whole = ReferenceDecode(Fixture("colour.jpg"), "RGB");
    Rgb ours = ToRgb(picture);
    // Compares the first 100 rows, 240,000 bytes. What fills the picture after the cut is not
    // checked.
    EXPECT_EQ(ours.bytes.substr(0, 2400 * 100), whole.bytes.substr(0, 2400 * 100));
    std::vector<std::string> lines = ReadLines(log);
    const std::string warning = "JPG_Load:: Premature end of JPEG file (" + Fixture("truncated.jpg") + ")";
    // Searches within each line, so other text around the warning or other log lines do not
    // matter.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [&](const std::string& line) { return line.find(warning) != std::string::npos; }));
}

// These go through BITMAP_Load, which refuses them before a decoder is chosen; the four-component
// file reaches JPG_Load only when that loader is named directly, as in the last test.
TEST(Jpg, FilesWithoutJfifAreNotRecognised) {
    for (const char* name : {"cmyk.jpg", "exif.jpg"}) {
        Picture picture;
        EXPECT_EQ(LoadPath(Fixture(name), &picture), "BITMAP_Load::Unrecognized file type " + Fixture(name));
    }
}

TEST(Jpg, DecodingErrorsEndWithTheLibraryMessageAndTheFileName) {
    std::string colour = ReadFile(Fixture("colour.jpg"));
    std::string lossless = colour;
    // FF C0 marks a baseline frame header, and changing its second byte changes the declared
    // process. This relies on colour.jpg being a baseline file.
    lossless[lossless.find("\xFF\xC0") + 1] = '\xC3';  // a lossless frame
    std::string huge = colour;                         // 65500 × 65500 pixels declared in the frame header
    // Marker, segment length and precision take 5 bytes, then come height and width with 2 each;
    // 0xFFDC is 65500. At 3 bytes per pixel that makes 12,870,750,000 bytes, more than 32 bits can
    // count.
    huge.replace(huge.find("\xFF\xC0") + 5, 4, "\xFF\xDC\xFF\xDC");
    // JPG_Load is called directly, so input that the dispatch might not recognise, such as the
    // empty file, still reaches the decoder. The 20-byte cut keeps the start marker and a plain
    // JFIF segment, 2 + 18 bytes, and ends before any frame header.
    ExpectRefusals(
        {
            {"not a JPEG stream", "xxxxxxJFIF" + std::string(40, 'x'),
             "JPG_Load:: Not a JPEG file: starts with 0x78 0x78 (picture.bin)"},
            {"unsupported frame type", lossless, "JPG_Load:: Unsupported JPEG process: SOF type 0xc3 (picture.bin)"},
            {"empty input", "", "JPG_Load:: Empty input file (picture.bin)"},
            {"huge declared size", huge, "JPG_Load::Image too large -> picture.bin"},
            {"header only", colour.substr(0, 20), "JPG_Load:: JPEG datastream contains no image (picture.bin)"},
        },
        JPG_Load);
}

// The expected text comes from the loader itself and names the file by its full path.
TEST(Jpg, FourComponentPictureIsRefusedWithTheFileName) {
    Picture picture;
    EXPECT_EQ(LoadPath(Fixture("cmyk.jpg"), &picture, JPG_Load),
              "JPG_Load::Unsupported pixel format -> " + Fixture("cmyk.jpg"));
}

}  // namespace
