// The PNG loader against Pillow's decode of every colour type and depth.
#include <gtest/gtest.h>
#include <zlib.h>

#include "ImageTestSupport.h"
#include "TestSupport.h"
#include "files/Sys_File.h"
#include "images/PNG_Format.h"

namespace {

// Loads PNG files and checks the record's layout, its pixels and the text of failed loads. Fixture
// files cover the decoding, while Chunk builds pieces with a correct check value, so that a
// hand-made file is refused for its content and not for its checksum. The signature check is
// called on an open file instead, which means switching the file layer's current disk to memory
// and back.
std::string Fixture(const std::string& name) { return FixtureDir("png") + "/" + name; }

// The record expected for a fixture. Alpha is a plane of its own and not counted in bpp, so an
// RGBA file gives 24 bits plus a plane.
struct Layout {
    const char* name;
    uint32_t bpp;
    bool alpha;
};

TEST(Png, EveryColourTypeAndDepthMatchesTheReferenceDecode) {
    // Samples of 1, 2, 4 and 16 bits all end up as 8 bits. A palette with transparency cannot stay
    // indexed: it becomes 24-bit colour with an alpha plane.
    const Layout cases[] = {
        {"grey1.png", 8, false},       {"grey2.png", 8, false},          {"grey4.png", 8, false},
        {"grey8.png", 8, false},       {"grey16.png", 8, false},         {"greyalpha8.png", 8, true},
        {"greyalpha16.png", 8, true},  {"rgb8.png", 24, false},          {"rgb16.png", 24, false},
        {"rgba8.png", 24, true},       {"rgba16.png", 24, true},         {"palette1.png", 8, false},
        {"palette2.png", 8, false},    {"palette4.png", 8, false},       {"palette8.png", 8, false},
        {"palettetrns.png", 24, true}, {"greytrns.png", 8, true},        {"rgbtrns.png", 24, true},
        {"interlaced.png", 24, false}, {"interlacedrgba.png", 24, true},
    };
    for (const Layout& c : cases) {
        SCOPED_TRACE(c.name);
        Picture picture;
        ASSERT_EQ(LoadPath(Fixture(c.name), &picture), "");
        const gBITMAP& image = picture.image;
        EXPECT_EQ(image.bpp, c.bpp);
        EXPECT_EQ(image.pitch, image.width * static_cast<int>(c.bpp / 8));
        EXPECT_EQ(image.alpha != nullptr, c.alpha);
        // Grey pictures are 8-bit too and carry a palette, even when they also have an alpha
        // plane.
        EXPECT_EQ(image.palette != nullptr, c.bpp == 8);
        if (c.bpp == 24) {
            // Red is in the lowest byte and so first in memory, the reverse of the masks the PCX
            // and TGA loaders give for 24 bits.
            EXPECT_EQ(image.rmask, 0x0000FFu);
            EXPECT_EQ(image.bmask, 0xFF0000u);
        }
        // Files with alpha are compared as RGBA, so wrong transparency fails as well as wrong
        // colour.
        EXPECT_EQ(Difference(ToRgb(picture), ReferenceDecode(Fixture(c.name), c.alpha ? "RGBA" : "RGB")), "");
    }
}

TEST(Png, InterlacedFileGivesTheSameRecordAsItsPlainTwin) {
    Picture plain, interlaced;
    ASSERT_EQ(LoadPath(Fixture("flat.png"), &plain), "");
    ASSERT_EQ(LoadPath(Fixture("interlaced.png"), &interlaced), "");
    EXPECT_EQ(PackedRows(interlaced.image), PackedRows(plain.image));
}

TEST(Png, GreyKeepsARampAndPaletteKeepsOnlyTheFilesEntries) {
    Picture grey, palette;
    ASSERT_EQ(LoadPath(Fixture("grey4.png"), &grey), "");
    // Offset 600 is entry 200, and 0xC8 is 200: the ramp has full 8-bit steps even for a 4-bit
    // file.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(grey.image.palette) + 600, 3), "\xC8\xC8\xC8");
    // Offset 9 below is entry 3: 3 × 37 = 111, then 111 + 91 = 202, then 111 + 182 = 293, which is
    // 37 modulo 256. The unused entries from 4 on, at offset 12, must be zero.
    ASSERT_EQ(LoadPath(Fixture("palette2.png"), &palette), "");
    // Four entries in the file; (i * 37 + c * 91) % 256 as written.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(palette.image.palette) + 9, 3), Bytes({111, 202, 37}));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(palette.image.palette) + 12, 756), std::string(756, '\0'));
}

TEST(Png, CheckLooksAtTheFirstFourBytesOnly) {
    EnsureEngine();
    struct Case {
        std::string bytes;
        int result;
    };
    // The first case goes wrong only after the fourth byte and passes; the second differs in the
    // fourth byte, 72 for 71, and fails.
    for (const Case& c :
         {Case{Bytes({137, 80, 78, 71, 0, 0}), 1}, Case{Bytes({137, 80, 78, 72, 13, 10}), 0}, Case{"GIF89a", 0}}) {
        SYSFILE_AddMemImage("check.bin", c.bytes.data(), static_cast<uint32_t>(c.bytes.size()));
        // The disk choice outlives the file object, so it is set back to the host below. Otherwise
        // later tests would look for their files in memory.
        SYSFILE_ChangeDisk(SYSFILE_DISK_MEMORY, nullptr);
        SYS_FILE* file = SYSFILE_Create();
        file->Open("check.bin");
        // The check has to go back to the start by itself: reading on from here would miss the
        // signature and end at position 6, not 4.
        file->Seek(2, 0);
        EXPECT_EQ(PNG_Check(file), c.result);
        EXPECT_EQ(file->GetPos(), 4u);
        delete file;
        SYSFILE_ChangeDisk(SYSFILE_DISK_HOST, nullptr);
        SYSFILE_RemoveMemImage("check.bin");
    }
}

std::string Chunk(const std::string& kind, const std::string& body) {
    std::string typed = kind + body;
    // The check value covers the type and the body but not the length, and the length counts the
    // body alone.
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()));
    // PNG numbers are big-endian: 1000000 is 0x000F4240 and becomes 0, 0x0F, 0x42, 0x40.
    auto be32 = [](uint32_t v) {
        return Bytes({static_cast<int>(v >> 24), static_cast<int>((v >> 16) & 0xFF), static_cast<int>((v >> 8) & 0xFF),
                      static_cast<int>(v & 0xFF)});
    };
    return be32(static_cast<uint32_t>(body.size())) + typed + be32(static_cast<uint32_t>(crc));
}

TEST(Png, DamagedFilesEndWithAMessage) {
    const std::string flat = ReadFile(Fixture("flat.png"));
    const std::string signature = flat.substr(0, 8);
    // A million by a million RGB pixels, declared before a token image chunk.
    const std::string huge = signature +
                             Chunk("IHDR", Bytes({0, 0x0F, 0x42, 0x40, 0, 0x0F, 0x42, 0x40, 8, 2, 0, 0, 0})) +
                             Chunk("IDAT", Bytes({0x78, 0x9C, 3, 0, 0, 0, 0, 1})) + Chunk("IEND", "");
    // The loader is chosen by content, which works because these files keep the signature. Two
    // expected texts are only the beginning of the message. The huge picture would need 3 × 10^12
    // bytes, so the refusal has to come from the declared size, before the image data matters.
    ExpectRefusals(
        {
            {"bad check value", ReadFile(Fixture("badcrc.png")), "PNG_Load:: IDAT: CRC error (picture.bin)"},
            {"truncated", flat.substr(0, flat.size() / 2), "SYS_FILEMEM::Read() -> Can't read"},
            {"corrupt image data", ReadFile(Fixture("corrupt.png")), "PNG_Load:: IDAT: "},
            {"no image header", signature + Chunk("IEND", ""), "PNG_Load:: IEND: out of place (picture.bin)"},
            {"huge declared size", huge, "PNG_Load::Image too large picture.bin"},
        },
        nullptr);
}

}  // namespace
