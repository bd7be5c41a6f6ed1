// Damaged pictures: every loader, fed its own fixtures with bytes changed or
// cut off, ends with a picture or a message and stays inside its buffers
// (the sanitizer build checks the latter).
#include <gtest/gtest.h>

#include <random>

#include "ImageTestSupport.h"
#include "TestSupport.h"
#include "images/Tga_Format.h"

namespace {

struct Sample {
    const char* group;
    const char* name;
    size_t keep;  // bytes left alone at the start: the declared sizes stay modest
    LoaderFunction loader;
};

// Run-length colour-mapped TGA files go to their loader directly: the
// dispatch does not recognise them.
const Sample kSamples[] = {
    {"bmp", "rle8.bmp", 54, nullptr},         {"bmp", "pal8_h12.bmp", 26, nullptr},
    {"tga", "rgb_bl_rle.tga", 18, nullptr},   {"tga", "palette_rle.tga", 18, TGA_Load},
    {"pcx", "rgb33.pcx", 128, nullptr},       {"pcx", "pal64.pcx", 128, nullptr},
    {"gif", "plain.gif", 800, nullptr},       {"png", "palettetrns.png", 33, nullptr},
    {"jpg", "progressive.jpg", 600, nullptr},
};

TEST(Damage, ChangedAndCutPicturesEndWithAPictureOrAMessage) {
    std::mt19937 random(2002);
    for (const Sample& sample : kSamples) {
        SCOPED_TRACE(sample.name);
        const std::string original = ReadFile(FixtureDir(sample.group) + "/" + sample.name);
        ASSERT_GT(original.size(), sample.keep);
        for (int round = 0; round < 150; ++round) {
            std::string bytes = original;
            const size_t span = bytes.size() - sample.keep;
            for (int changes = 1 + random() % 8; changes > 0; --changes)
                bytes[sample.keep + random() % span] = static_cast<char>(random());
            if (round % 3 == 0) bytes.resize(sample.keep + random() % span);
            Picture picture;
            const bool loaded = LoadBytes(bytes, &picture, "picture.bin", sample.loader).empty();
            EXPECT_TRUE(!loaded || picture.image.pixels);
        }
    }
}

}  // namespace
