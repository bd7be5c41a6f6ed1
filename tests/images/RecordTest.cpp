// The picture record's operations and the choice of loader by content.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "ImageTestSupport.h"
#include "TestSupport.h"
#include "images/BMP_Format.h"
#include "images/Gif_Format.h"
#include "images/Jpg_Format.h"
#include "images/PNG_Format.h"
#include "images/Pcx_Format.h"
#include "images/Tga_Format.h"
#include "system/System.h"

namespace {

// A colour-mapped TGA of 2 × 2 pixels.
std::string SmallTga() {
    // The two palette entries take six bytes and are followed by one index per pixel. Descriptor
    // 0x20 says that the top row comes first.
    std::string header =
        Bytes({0, 1, 1}) + Le16(0) + Le16(2) + Bytes({24}) + Le16(0) + Le16(0) + Le16(2) + Le16(2) + Bytes({8, 0x20});
    return header + Bytes({1, 2, 3, 4, 5, 6}) + Bytes({0, 1, 1, 0});
}

uint8_t* CheckedBlock(uint32_t size, int fill) {
    // The block must come from the engine's allocator, because the record that receives it hands
    // it back through the engine's release.
    uint8_t* block = static_cast<uint8_t*>(SYS_SAFEMALLOC(size));
    memset(block, fill, size);
    return block;
}

TEST(PixelFormat, StoresTheDescriptorAndClearsOnlyWhenAsked) {
    gBITMAP image;
    // Junk in every field makes a field that was not cleared visible. The pointers are junk too,
    // so this record must never reach BITMAP_Free.
    memset(&image, 0x5A, sizeof(image));
    uint8_t* const untouched = image.pixels;
    // The masks follow the depth in the order alpha, red, green, blue. Four different values
    // reveal a swap, and the final 0 asks for no clearing.
    EXPECT_EQ(BITMAP_SetPixelFormat(&image, 24, 1, 2, 3, 4, 0), &image);
    EXPECT_EQ(image.bpp, 24u);
    EXPECT_EQ(image.amask, 1u);
    EXPECT_EQ(image.rmask, 2u);
    EXPECT_EQ(image.gmask, 3u);
    EXPECT_EQ(image.bmask, 4u);
    EXPECT_EQ(image.pixels, untouched);

    // With the last argument 1 the buffers and sizes are zeroed, but the new depth and masks stay.
    // The pointers are dropped and not released, so a record that owns buffers has to be freed
    // first.
    BITMAP_SetPixelFormat(&image, 32, 0, 0xFF, 0xFF00, 0xFF0000, 1);
    EXPECT_EQ(image.bpp, 32u);
    EXPECT_EQ(image.bmask, 0xFF0000u);
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(image.alpha, nullptr);
    EXPECT_EQ(image.palette, nullptr);
    EXPECT_EQ(image.pitch, 0);
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.height, 0);
}

TEST(Free, ReleasesTheBuffersOfALoadedPictureAndKeepsTheMasks) {
    Picture picture;
    ASSERT_EQ(LoadBytes(SmallTga(), &picture), "");
    gBITMAP& image = picture.image;
    ASSERT_NE(image.palette, nullptr);
    // Non-zero masks are set by hand, so that keeping them can be told from clearing them.
    image.amask = 0x11;
    image.rmask = 0x22;
    // The TGA loader makes no alpha plane, so one is attached to have all three buffers released.
    image.alpha = CheckedBlock(4, 9);
    BITMAP_Free(&image);
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_EQ(image.alpha, nullptr);
    EXPECT_EQ(image.palette, nullptr);
    EXPECT_EQ(image.bpp, 0u);
    EXPECT_EQ(image.pitch, 0);
    EXPECT_EQ(image.width, 0);
    EXPECT_EQ(image.height, 0);
    EXPECT_EQ(image.amask, 0x11u);
    EXPECT_EQ(image.rmask, 0x22u);
    BITMAP_Free(&image);  // an empty record as well
}

TEST(ExtractAlpha, MovesThePlaneOnceAsAnEightBitPicture) {
    EnsureEngine();
    Picture source, target;
    // The clearing call comes before the sizes, since it would set width, height and pitch back to
    // 0.
    BITMAP_SetPixelFormat(&source.image, 24, 0, 0xFF, 0xFF00, 0xFF0000, 1);
    source.image.width = 3;
    source.image.height = 2;
    source.image.pitch = 9;
    // Three pixels of three bytes make a pitch of 9, and two rows make 18 bytes. The alpha plane
    // needs one byte per pixel, 6 in all.
    source.image.pixels = CheckedBlock(18, 1);
    uint8_t* plane = CheckedBlock(6, 0x80);
    source.image.alpha = plane;

    EXPECT_EQ(BITMAP_ExtractAlpha(&source.image, &target.image), &target.image);
    // The block has one owner at a time: if the source kept its pointer, both records would
    // release the same memory.
    EXPECT_EQ(source.image.alpha, nullptr);
    EXPECT_EQ(target.image.pixels, plane);
    EXPECT_EQ(target.image.bpp, 8u);
    // The combined value is zero only if all four masks are.
    EXPECT_EQ(target.image.rmask | target.image.gmask | target.image.bmask | target.image.amask, 0u);
    EXPECT_EQ(target.image.width, 3);
    EXPECT_EQ(target.image.height, 2);
    EXPECT_EQ(target.image.pitch, 3);
    EXPECT_EQ(target.image.alpha, nullptr);
    EXPECT_EQ(target.image.palette, nullptr);

    Picture again;
    // A marker value: with no plane left to move, the call returns null and must leave the target
    // as it was.
    again.image.width = 77;
    EXPECT_EQ(BITMAP_ExtractAlpha(&source.image, &again.image), nullptr);
    EXPECT_EQ(again.image.width, 77);
}

// What loading gave: the fatal error's text, or the record's contents.
std::string Describe(const std::string& bytes, LoaderFunction loader) {
    Picture picture;
    std::string error = LoadBytes(bytes, &picture, "picture.bin", loader);
    if (!error.empty()) return "error: " + error;
    const gBITMAP& image = picture.image;
    // Format and sizes go into the text but not the pixel values. A failed load is told apart by
    // its message, which names the loader.
    std::ostringstream text;
    text << image.bpp << " " << image.width << "x" << image.height << " pitch " << image.pitch << " ";
    if (image.pixels) text << PackedRows(image).size() << " bytes";
    return text.str();
}

// The chosen loader is not seen directly. It is inferred from the dispatch giving the same
// description as a direct call to this loader.
struct DispatchCase {
    const char* name;
    std::string bytes;
    LoaderFunction loader;  // null: unrecognised
};

// Zeros up to a size the loaders can read from. The 900 bytes used for PCX hold its 128-byte
// header and 768-byte palette.
std::string Padded(std::string bytes, size_t size) {
    bytes.resize(size, '\0');
    return bytes;
}

// A BMP header whose stored file size has the given low byte.
std::string BmpWithSizeByte(int lowByte) {
    // The low size byte sits at offset 2, where a TGA file has its image type. The 70 bytes are 54
    // of headers and two rows of 6 bytes padded to 8.
    return Padded("BM" + Bytes({lowByte, 1, 0, 0}) + Le16(0) + Le16(0) + Le32(54) + Le32(40) + Le32(2) + Le32(2) +
                      Le16(1) + Le16(24),
                  70);
}

// The little-endian 0x0D000000 gives the bytes 0, 0, 0, 13, which is the big-endian length of the
// header chunk.
std::string Png() { return Padded(Bytes({137, 80, 78, 71, 13, 10, 26, 10}) + Le32(0x0D000000) + "IHDR", 40); }

TEST(Dispatch, PicksTheLoaderByTheFirstBytesInTheFixedOrder) {
    // Cases that fit two formats fix the order. JFIF at offset 6 comes before the BMP letters, a
    // first byte of 10 before the TGA type, and the TGA type before the BMP letters. Reordering
    // the tests in the dispatch changes these results.
    const DispatchCase cases[] = {
        {"JFIF at offset 6", Padded(Bytes({0xFF, 0xD8, 0xFF, 0xE0, 0, 16}) + "JFIF", 64), JPG_Load},
        {"JFIF at 6 wins over anything else", Padded("BM\x02xxxJFIF", 64), JPG_Load},
        {"manufacturer byte 10", Padded(Bytes({10, 5, 1, 8}), 900), PCX_Load},
        {"TGA colour-mapped", Padded(Bytes({0, 1, 1}), 40), TGA_Load},
        {"TGA true colour", Padded(Bytes({0, 0, 2}), 40), TGA_Load},
        {"TGA grey", Padded(Bytes({0, 0, 3}), 40), TGA_Load},
        {"TGA run-length true colour", Padded(Bytes({0, 0, 10}), 40), TGA_Load},
        {"TGA with an ID of length 10", Padded(Bytes({10, 0, 2}), 900), PCX_Load},
        {"BMP whose size byte is 1", BmpWithSizeByte(1), TGA_Load},
        {"BMP whose size byte is 2", BmpWithSizeByte(2), TGA_Load},
        {"BMP whose size byte is 3", BmpWithSizeByte(3), TGA_Load},
        {"BMP whose size byte is 10", BmpWithSizeByte(10), TGA_Load},
        {"BMP", BmpWithSizeByte(0x46), BMP_Load},
        {"GIF87a", Padded("GIF87a", 40), GIF_Load},
        {"GIF89a", Padded("GIF89a", 40), GIF_Load},
        {"PNG", Png(), PNG_Load},
        {"G but not GIF", Padded("GIX89a", 40), nullptr},
        {"B not followed by M", Padded("BX", 40), nullptr},
        {"JPEG starting with an Exif segment", Padded(Bytes({0xFF, 0xD8, 0xFF, 0xE1, 0, 16}) + "Exif", 64), nullptr},
        {"nothing known", Padded("", 40), nullptr},
    };
    for (const DispatchCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The files need not be valid pictures: if the right loader refuses one, both calls must
        // give the same error.
        std::string got = Describe(c.bytes, nullptr);
        if (c.loader)
            EXPECT_EQ(got, Describe(c.bytes, c.loader));
        else
            EXPECT_EQ(got, "error: BITMAP_Load::Unrecognized file type picture.bin");
    }
}

TEST(Dispatch, BmpCaughtByTheTgaTestEndsInTheTgaLoader) {
    // Read as TGA, the depth at offset 16 falls into the BMP's info size of 40, whose third byte
    // is 0. Type 2 refuses that depth as unsupported, type 1 as a bad format.
    EXPECT_EQ(Describe(BmpWithSizeByte(2), nullptr), "error: TGA_Load::Unsupported pixel format picture.bin");
    EXPECT_EQ(Describe(BmpWithSizeByte(1), nullptr), "error: TGA_Load::Bad pixel format picture.bin");
}

TEST(Dispatch, UnrecognisedFileOnDiskNamesTheFile) {
    std::string path = MakeTempDir() + "/notes.txt";
    // The text begins with G like a GIF, so the first letter alone must not decide.
    WriteFile(path, "Gee, this is no picture at all");
    Picture picture;
    EXPECT_EQ(LoadPath(path, &picture), "BITMAP_Load::Unrecognized file type " + path);
    EXPECT_EQ(picture.image.pixels, nullptr);
}

}  // namespace
