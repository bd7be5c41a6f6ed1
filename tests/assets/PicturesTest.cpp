// The default pictures: 34 baseline JFIF JPEGs of 800 x 600 that the
// engine recognises, and a colour table that tells every one of them apart
// from a screenshot.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

#include "AssetColours.h"
#include "TestSupport.h"

namespace {

// Yields 34 names: velv, 1 to 32, then kdv. The list drives the parameterized tests and is also
// the reference for the colour table's contents.
std::vector<std::string> PictureNames() {
    std::vector<std::string> names{"velv.jpg"};
    for (int n = 1; n <= 32; ++n) names.push_back(std::to_string(n) + ".jpg");
    names.push_back("kdv.jpg");
    return names;
}

std::string PicturePath(const std::string& name) { return std::string(VELV_ASSET_DIR) + "/" + name; }

struct Frame {
    int marker = 0;  // the SOFn marker byte, 0xC0 for baseline
    int width = 0, height = 0, components = 0;
};

// Walks the marker segments after SOI up to the first frame header.
Frame ReadFrameHeader(const std::string& jpeg) {
    Frame frame;
    // Reads past the end give 0 instead of touching memory outside the string, so a truncated
    // header shows up as wrong values in the test.
    auto byte = [&](size_t i) { return i < jpeg.size() ? static_cast<uint8_t>(jpeg[i]) : 0; };
    size_t at = 2;
    // Stops when no marker prefix follows or fewer than four bytes remain. The Frame then still
    // has marker 0, which fails the baseline check.
    while (at + 4 <= jpeg.size() && byte(at) == 0xFF) {
        const int marker = byte(at + 1);
        // Big-endian, and the count includes its own two bytes but not the marker. A JFIF segment
        // of length 16 at offset 2 therefore puts the next marker at 2 + 2 + 16 = 20.
        const size_t length = static_cast<size_t>(byte(at + 2)) << 8 | byte(at + 3);
        // C4, C8 and CC lie in the SOF range but are no frame headers (Huffman tables, a reserved
        // code and arithmetic conditioning), so they are stepped over like other segments.
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) {
            frame.marker = marker;
            // Height is stored before width, after the sample precision byte at offset 4. A width
            // of 800 arrives as 0x03, 0x20.
            frame.height = byte(at + 5) << 8 | byte(at + 6);
            frame.width = byte(at + 7) << 8 | byte(at + 8);
            frame.components = byte(at + 9);
            return frame;
        }
        at += 2 + length;
    }
    return frame;
}

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

Picture Decode(const std::string& jpeg) {
    jpeg_decompress_struct info;
    jpeg_error_mgr errors;
    // The error manager must be in place before the decompressor is created. The standard one ends
    // the process on a fatal error, so a corrupt picture stops the whole test program.
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    // The library reads straight from this memory, so the string must stay alive and unchanged
    // until decoding ends.
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(jpeg.data()), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&info, TRUE);
    // Must stand between the two calls around it: reading the header sets a default colour space,
    // and starting the decompression fixes the output format.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    Picture picture;
    picture.width = static_cast<int>(info.output_width);
    picture.height = static_cast<int>(info.output_height);
    picture.rgb.resize(static_cast<size_t>(picture.width) * picture.height * 3);
    while (info.output_scanline < info.output_height) {
        // output_scanline advances with each read, so the target row is worked out anew on every
        // pass.
        JSAMPROW row = picture.rgb.data() + static_cast<size_t>(info.output_scanline) * picture.width * 3;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return picture;
}

struct Rgb {
    double r, g, b;
};

Rgb Mean(const Picture& picture) {
    double sum[3] = {0, 0, 0};
    // The samples are interleaved R, G, B, so the index modulo 3 selects the channel.
    for (size_t i = 0; i < picture.rgb.size(); ++i) sum[i % 3] += picture.rgb[i];
    const double pixels = static_cast<double>(picture.rgb.size() / 3);
    return {sum[0] / pixels, sum[1] / pixels, sum[2] / pixels};
}

// Roughly what reaches the screen: the picture sampled on a 1024 x 1024
// grid (the texture's sides) and each channel cut to 5 bits (GL_RGB5),
// then widened back to 8 bits as the hardware does.
Rgb MeanOnScreen(const Picture& picture) {
    double sum[3] = {0, 0, 0};
    const int side = 1024;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            // Nearest-neighbour lookup by integer division. Position 1023 maps to row 599 and
            // column 799 of an 800 x 600 picture, so the index stays inside; since the grid is
            // finer than the picture, every source pixel is used at least once.
            const int row = y * picture.height / side, column = x * picture.width / side;
            const uint8_t* p = &picture.rgb[(static_cast<size_t>(row) * picture.width + column) * 3];
            for (int c = 0; c < 3; ++c) {
                const int five = p[c] >> 3;
                // Repeats the top bits in the low ones so that full white survives: 31 gives 248 |
                // 7 = 255. A sample of 200 becomes 25, then 200 | 6 = 206.
                sum[c] += five << 3 | five >> 2;
            }
        }
    }
    const double pixels = static_cast<double>(side) * side;
    return {sum[0] / pixels, sum[1] / pixels, sum[2] / pixels};
}

class PicturesTest : public ::testing::TestWithParam<std::string> {};

TEST_P(PicturesTest, IsABaselineJfifJpegOf800By600) {
    const std::string jpeg = ReadFile(PicturePath(GetParam()));
    ASSERT_GT(jpeg.size(), 11u);
    EXPECT_EQ(jpeg.substr(0, 4), std::string("\xFF\xD8\xFF\xE0", 4)) << "SOI, then the JFIF APP0 segment";
    // The engine recognises a JPEG by "JFIF" at offset 6.
    EXPECT_EQ(jpeg.substr(6, 5), std::string("JFIF\0", 5));
    const Frame frame = ReadFrameHeader(jpeg);
    EXPECT_EQ(frame.marker, 0xC0) << "baseline sequential";
    EXPECT_EQ(frame.width, 800);
    EXPECT_EQ(frame.height, 600);
    EXPECT_EQ(frame.components, 3);
}

TEST_P(PicturesTest, IsRecognisedByItsMeanColourAlsoAsShownOnScreen) {
    const Picture picture = Decode(ReadFile(PicturePath(GetParam())));
    const Rgb mean = Mean(picture);
    const VELV_ASSET_MATCH exact = VELV_MatchAssetColour(mean.r, mean.g, mean.b);
    // Stops here when nothing matched, before the name is compared as a string.
    ASSERT_NE(exact.pszName, nullptr);
    EXPECT_EQ(exact.pszName, GetParam());
    EXPECT_LT(exact.dDistance, 0.1) << "the table holds the mean of the file as written";

    const Rgb shown = MeanOnScreen(picture);
    const VELV_ASSET_MATCH onScreen = VELV_MatchAssetColour(shown.r, shown.g, shown.b);
    EXPECT_EQ(onScreen.pszName, GetParam());
    EXPECT_LT(onScreen.dDistance, 8.0);
    EXPECT_GT(onScreen.dRunnerUp, 40.0) << "no other picture comes close";
}

// Test names may not contain a dot, so the extension is cut off, and names that start with a digit
// get a prefix: "17.jpg" runs as "picture17".
INSTANTIATE_TEST_SUITE_P(Assets, PicturesTest, ::testing::ValuesIn(PictureNames()), [](const auto& test) {
    std::string name = test.param.substr(0, test.param.find('.'));
    return std::isdigit(static_cast<unsigned char>(name[0])) ? "picture" + name : name;
});

TEST(ColourTable, ListsEveryPictureOnceWithClearDistances) {
    std::map<std::string, Rgb> table;
    for (const VELV_ASSET_COLOUR& entry : g_VelvAssetColours) {
        // emplace reports false for a name already present, which is how a duplicate row is
        // caught.
        EXPECT_TRUE(table.emplace(entry.pszName, Rgb{entry.r, entry.g, entry.b}).second) << entry.pszName;
    }
    EXPECT_EQ(table.size(), PictureNames().size());
    // With the sizes equal, finding each expected name also proves that the table has no extra
    // ones.
    for (const std::string& name : PictureNames()) EXPECT_EQ(table.count(name), 1u) << name;
    double nearest = HUGE_VAL;
    for (auto a = table.begin(); a != table.end(); ++a) {
        // Starting after a visits each pair once and never compares an entry with itself, which
        // would give 0.
        for (auto b = std::next(a); b != table.end(); ++b) {
            nearest = std::min(
                nearest, std::hypot(a->second.r - b->second.r, a->second.g - b->second.g, a->second.b - b->second.b));
        }
    }
    // A mean that shifts by less than 8 is then still more than 42 away from every other entry.
    EXPECT_GT(nearest, 50.0);
}

// colours.txt is the same table for programs that do not read C++.
TEST(ColourTable, TextFileHoldsTheSameRows) {
    std::istringstream text(ReadFile(PicturePath("colours.txt")));
    std::string line;
    size_t row = 0;
    while (std::getline(text, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string name;
        double r, g, b;
        ASSERT_TRUE(fields >> name >> r >> g >> b) << line;
        // Guards the index below when the text file has more rows than the table.
        ASSERT_LT(row, std::size(g_VelvAssetColours));
        // Rows are matched by position, so the text file must keep the table's order too.
        const VELV_ASSET_COLOUR& entry = g_VelvAssetColours[row++];
        EXPECT_EQ(name, entry.pszName);
        EXPECT_DOUBLE_EQ(r, entry.r);
        EXPECT_DOUBLE_EQ(g, entry.g);
        EXPECT_DOUBLE_EQ(b, entry.b);
    }
    // Catches a text file that ends early, which the loop alone would accept.
    EXPECT_EQ(row, std::size(g_VelvAssetColours));
}

}  // namespace
