// Pictures written by other programs: each loads and matches Pillow's
// decode, or ends with the message the loaders give for what it holds.
#include <gtest/gtest.h>

#include "ImageTestSupport.h"
#include "TestSupport.h"
#include "images/Tga_Format.h"

namespace {

// Decides which check the test applies to a file. A new value needs its own case in the switch
// there.
enum Expect {
    kMatches,            // loads and matches the reference decode
    kMatchesInterlaced,  // matches with its rows in the stored pass order
    kLoads,              // what it yields is open; it must load and end
    kFails,              // ends with the message
};

// One row is one way of loading one file. A file may appear twice: 1x1_l_bl_rle.tga is refused
// when its type has to be recognised, but matches when handed to TGA_Load.
struct CorpusFile {
    // Also the name of the folder under images/ that holds the file.
    const char* kind;
    const char* name;
    Expect expect;
    // Required for kFails, where the path is appended to it; null for the other expectations,
    // which don't use it.
    const char* message;  // with the file's path after it
    // Null leaves the type to be recognised from the file's first bytes. A loader given here is
    // used directly, which gets past the "Unrecognized file type" refusal.
    LoaderFunction loader;
};

// These messages end with a space because the path is joined straight on to them.
const char kBmpFormat[] = "BMP_Load::Unsupported pixel format ";
const char kBmpHeader[] = "BMP_Load::Unsupported cbFix ";
const char kUnrecognised[] = "BITMAP_Load::Unrecognized file type ";
const char kTgaDepth[] = "TGA_Load::Bad pixel format ";

// Run-length grey (type 11) and colour-mapped (type 9) TGA files are not
// recognised by their first bytes; they are checked through the loader too.
const CorpusFile kFiles[] = {
    {"bmp", "pal1.bmp", kFails, kBmpFormat, nullptr},
    {"bmp", "pal1bg.bmp", kFails, kBmpFormat, nullptr},
    {"bmp", "pal1wb.bmp", kFails, kBmpFormat, nullptr},
    {"bmp", "pal4.bmp", kFails, kBmpFormat, nullptr},
    {"bmp", "pal4rle.bmp", kFails, kBmpFormat, nullptr},
    {"bmp", "pal8-0.bmp", kMatches, nullptr, nullptr},
    {"bmp", "pal8.bmp", kMatches, nullptr, nullptr},
    {"bmp", "pal8nonsquare.bmp", kMatches, nullptr, nullptr},
    {"bmp", "pal8os2.bmp", kMatches, nullptr, nullptr},
    {"bmp", "pal8rle.bmp", kMatches, nullptr, nullptr},
    {"bmp", "pal8topdown.bmp", kMatches, nullptr, nullptr},
    {"bmp", "pal8v4.bmp", kFails, kBmpHeader, nullptr},
    {"bmp", "pal8v5.bmp", kFails, kBmpHeader, nullptr},
    {"bmp", "pal8w124.bmp", kMatches, nullptr, nullptr},
    {"bmp", "pal8w125.bmp", kMatches, nullptr, nullptr},
    {"bmp", "pal8w126.bmp", kMatches, nullptr, nullptr},
    {"bmp", "rgb16-565.bmp", kFails, kBmpFormat, nullptr},
    {"bmp", "rgb16-565pal.bmp", kFails, kBmpFormat, nullptr},
    {"bmp", "rgb16.bmp", kFails, kBmpFormat, nullptr},
    {"bmp", "rgb24.bmp", kMatches, nullptr, nullptr},
    {"bmp", "rgb24pal.bmp", kMatches, nullptr, nullptr},
    {"bmp", "rgb32.bmp", kFails, kBmpFormat, nullptr},
    {"bmp", "rgb32bf.bmp", kFails, kBmpFormat, nullptr},

    {"tga", "1x1_l_bl_raw.tga", kMatches, nullptr, nullptr},
    {"tga", "1x1_l_bl_rle.tga", kFails, kUnrecognised, nullptr},
    {"tga", "1x1_l_bl_rle.tga", kMatches, nullptr, TGA_Load},
    {"tga", "1x1_l_tl_raw.tga", kMatches, nullptr, nullptr},
    {"tga", "1x1_l_tl_rle.tga", kFails, kUnrecognised, nullptr},
    {"tga", "1x1_l_tl_rle.tga", kMatches, nullptr, TGA_Load},
    {"tga", "200x32_l_bl_raw.tga", kMatches, nullptr, nullptr},
    {"tga", "200x32_l_bl_rle.tga", kMatches, nullptr, TGA_Load},
    {"tga", "200x32_l_tl_raw.tga", kMatches, nullptr, nullptr},
    {"tga", "200x32_l_tl_rle.tga", kMatches, nullptr, TGA_Load},
    {"tga", "200x32_la_bl_raw.tga", kFails, kTgaDepth, nullptr},
    {"tga", "200x32_la_bl_rle.tga", kFails, kTgaDepth, TGA_Load},
    {"tga", "200x32_la_tl_raw.tga", kFails, kTgaDepth, nullptr},
    {"tga", "200x32_la_tl_rle.tga", kFails, kUnrecognised, nullptr},
    {"tga", "200x32_p_bl_raw.tga", kMatches, nullptr, nullptr},
    {"tga", "200x32_p_bl_rle.tga", kFails, kUnrecognised, nullptr},
    {"tga", "200x32_p_bl_rle.tga", kMatches, nullptr, TGA_Load},
    {"tga", "200x32_p_tl_raw.tga", kMatches, nullptr, nullptr},
    {"tga", "200x32_p_tl_rle.tga", kMatches, nullptr, TGA_Load},
    {"tga", "200x32_rgb_bl_raw.tga", kMatches, nullptr, nullptr},
    {"tga", "200x32_rgb_bl_rle.tga", kMatches, nullptr, nullptr},
    {"tga", "200x32_rgb_tl_raw.tga", kMatches, nullptr, nullptr},
    {"tga", "200x32_rgb_tl_rle.tga", kMatches, nullptr, nullptr},
    {"tga", "200x32_rgba_bl_raw.tga", kMatches, nullptr, nullptr},
    {"tga", "200x32_rgba_bl_rle.tga", kMatches, nullptr, nullptr},
    {"tga", "200x32_rgba_tl_raw.tga", kMatches, nullptr, nullptr},
    {"tga", "200x32_rgba_tl_rle.tga", kMatches, nullptr, nullptr},

    {"gif", "chi.gif", kMatches, nullptr, nullptr},
    {"gif", "hopper.gif", kMatches, nullptr, nullptr},
    {"gif", "iss634.gif", kMatches, nullptr, nullptr},
    {"gif", "test.colors.gif", kFails, "GIF_Load::Unsupported format -> ", nullptr},
    {"gif", "text_mono.gif", kMatchesInterlaced, nullptr, nullptr},
    {"gif", "transparent.gif", kMatches, nullptr, nullptr},

    {"pcx", "odd_stride.pcx", kMatches, nullptr, nullptr},
    {"pcx", "pil184.pcx", kLoads, nullptr, nullptr},
};

TEST(Corpus, EveryPictureLoadsAsItsReferenceOrEndsWithItsMessage) {
    // The bmp folder stands for the whole corpus. If it is there but another kind's folder is not,
    // the test goes on and fails on those files instead of being skipped.
    if (CorpusDir("images/bmp").empty()) GTEST_SKIP() << "the conformance corpus is absent";
    for (const CorpusFile& file : kFiles) {
        const std::string path = CorpusDir(std::string("images/") + file.kind) + "/" + file.name;
        // Names the way of loading as well, since the same path can occur twice with different
        // expectations.
        SCOPED_TRACE(path + (file.loader ? " through its loader" : ""));
        Picture picture;
        // Runs for each row, whatever is expected. The kMatches case doesn't look at this result,
        // because MismatchWithReference takes the path and loader and reports for itself.
        std::string error = LoadPath(path, &picture, file.loader);
        switch (file.expect) {
            case kFails:
                // The whole text is compared, so a file refused for another reason than the one
                // listed fails too.
                EXPECT_EQ(error, file.message + path);
                break;
            case kLoads:
                EXPECT_EQ(error, "");
                break;
            case kMatches:
                EXPECT_EQ(MismatchWithReference(path, file.loader), "");
                break;
            case kMatchesInterlaced:
                // Stops the test if loading failed, as there would be no picture to compare below.
                ASSERT_EQ(error, "");
                // The loader leaves interlaced rows in the order in which the file stores them, so
                // the reference is rearranged to match, not the picture. For a GIF of 8 rows that
                // order is 0, 4, 2, 6, 1, 3, 5, 7.
                EXPECT_EQ(Difference(ToRgb(picture), InPassOrder(ReferenceDecode(path, "RGB"))), "");
                break;
        }
    }
}

}  // namespace
