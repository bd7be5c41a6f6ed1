// BITMAP_Convert and the converters beneath it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include "ImageTestSupport.h"
#include "TestSupport.h"
#include "system/System.h"

namespace {

// Masks apply to a pixel read with its lowest byte first, so a red mask of 0x0000FF means that red
// is the first byte in memory. A zero mask means that the layout has no such channel.
struct Layout {
    const char* name;
    uint32_t bpp, amask, rmask, gmask, bmask;
};

const Layout kRGB24 = {"RGB24", 24, 0, 0x0000FF, 0x00FF00, 0xFF0000};
const Layout kBGR24 = {"BGR24", 24, 0, 0xFF0000, 0x00FF00, 0x0000FF};
const Layout kRGBA32 = {"RGBA32", 32, 0xFF000000, 0x0000FF, 0x00FF00, 0xFF0000};
const Layout kRGBX32 = {"RGBX32", 32, 0, 0x0000FF, 0x00FF00, 0xFF0000};
const Layout kBGRA32 = {"BGRA32", 32, 0xFF000000, 0xFF0000, 0x00FF00, 0x0000FF};
const Layout kARGB32 = {"ARGB32", 32, 0x000000FF, 0xFF000000, 0x00FF0000, 0x0000FF00};
const Layout kRGB565 = {"RGB565", 16, 0, 0xF800, 0x07E0, 0x001F};
const Layout kRGB555 = {"RGB555", 16, 0, 0x7C00, 0x03E0, 0x001F};
const Layout kARGB1555 = {"ARGB1555", 16, 0x8000, 0x7C00, 0x03E0, 0x001F};
const Layout kRGBA4444 = {"RGBA4444", 16, 0x000F, 0xF000, 0x0F00, 0x00F0};
// Channels of 10 bits and an alpha of 2 bits: converting from 8-bit colours must widen, and
// converting to them must narrow.
const Layout kRGB101010 = {"RGB101010", 32, 0xC0000000, 0x3FF00000, 0x000FFC00, 0x000003FF};
// The alpha mask lies wholly above the 24 bits of the pixel. Inside() reduces it to zero, so Check
// treats the layout as having no alpha.
const Layout kBGR24A = {"BGR24 with a 32-bit alpha mask", 24, 0xFF000000, 0xFF0000, 0x00FF00, 0x0000FF};

// The pair test runs each of these against all twelve, itself included, so a new entry is tested
// in both directions against the rest.
const Layout kLayouts[] = {kRGB24,  kBGR24,  kRGBA32,   kRGBX32,   kBGRA32,    kARGB32,
                           kRGB565, kRGB555, kARGB1555, kRGBA4444, kRGB101010, kBGR24A};

// A record of the layout over a copy of the given pixel bytes.
void Fill(Picture* picture, const Layout& layout, int width, int height, int pitch, const std::string& bytes) {
    // Engine set-up comes before the allocation below. Tests that don't call Fill before their
    // first conversion must call EnsureEngine themselves.
    EnsureEngine();
    BITMAP_SetPixelFormat(&picture->image, layout.bpp, layout.amask, layout.rmask, layout.gmask, layout.bmask, 1);
    picture->image.width = width;
    picture->image.height = height;
    picture->image.pitch = pitch;
    // The block is as long as the given bytes, not pitch × height. One test relies on this to
    // describe a huge picture over a single byte.
    picture->image.pixels = static_cast<uint8_t*>(SYS_SAFEMALLOC(static_cast<uint32_t>(bytes.size())));
    memcpy(picture->image.pixels, bytes.data(), bytes.size());
}

// Sets the pixel format alone. BITMAP_Convert fills in the width, height and pitch, and supplies
// the pixels unless the caller has already set a buffer.
void Target(Picture* picture, const Layout& layout) {
    BITMAP_SetPixelFormat(&picture->image, layout.bpp, layout.amask, layout.rmask, layout.gmask, layout.bmask, 1);
}

// Takes whole rows by pitch, so any padding would be part of the result. The expected strings in
// the tests therefore also prove that converted rows are packed.
std::string Pixels(const gBITMAP& image) {
    return std::string(reinterpret_cast<const char*>(image.pixels), static_cast<size_t>(image.pitch) * image.height);
}

// The value of one channel of a pixel, 0 when the mask is empty, and its width.
uint32_t Field(uint32_t value, uint32_t mask) { return mask ? (value & mask) >> __builtin_ctz(mask) : 0; }
// Counting set bits gives the channel width only if they are adjacent. The masks in kLayouts all
// are; the one with a gap is used just where conversion is refused.
int Width(uint32_t mask) { return __builtin_popcount(mask); }

// A 32-bit layout returns early because shifting a 32-bit value by 32 is undefined. For 24 bits
// the limit is 0xFFFFFF, which turns a mask of 0xFF000000 into 0.
uint32_t Inside(const Layout& layout, uint32_t mask) {
    return layout.bpp == 32 ? mask : mask & ((1u << layout.bpp) - 1);
}

// The value a channel of `from` bits should take in `to` bits: the top bits
// when narrowing; when widening the same fraction of the full range, to
// within one step, and exact at both ends of the range.
bool Rescaled(uint32_t value, int from, int to, uint32_t got) {
    // Equal widths also end here, with a shift of 0. From 8 to 5 bits, 132 must become 132 >> 3 =
    // 16.
    if (to <= from) return got == value >> (from - to);
    const uint32_t fromTop = static_cast<uint32_t>((1ull << from) - 1), top = static_cast<uint32_t>((1ull << to) - 1);
    if (value == 0 || value == fromTop) return got == (value ? top : 0);
    // From 5 to 8 bits, 16 is exactly 16 × 255 / 31 = 131.6, so 131 and 132 pass while 130 and 133
    // fail. The caller passes channels with a non-empty mask, which keeps fromTop above zero.
    const double exact = static_cast<double>(value) * top / fromTop;
    return std::fabs(got - exact) <= 1.0;
}

// Checks one converted pixel channel by channel; "" when it is right.
std::string Check(uint32_t in, const Layout& from, uint32_t out, const Layout& to) {
    // Alpha must stay last: index 3 selects the different default used below for a channel that
    // the source lacks.
    const uint32_t fromMasks[4] = {from.rmask, from.gmask, from.bmask, Inside(from, from.amask)};
    const uint32_t toMasks[4] = {to.rmask, to.gmask, to.bmask, Inside(to, to.amask)};
    const char* names[4] = {"red", "green", "blue", "alpha"};
    uint32_t used = 0;
    for (int c = 0; c < 4; ++c) {
        used |= toMasks[c];
        if (!toMasks[c]) continue;
        const uint32_t got = Field(out, toMasks[c]);
        bool right;
        // A channel that the source lacks becomes 0 for a colour but full for alpha. The shift
        // yields the largest value of the mask: 255 for 0xFF000000, and 1 for 0x8000.
        if (fromMasks[c])
            right = Rescaled(Field(in, fromMasks[c]), Width(fromMasks[c]), Width(toMasks[c]), got);
        else
            right = got == (c == 3 ? toMasks[c] >> __builtin_ctz(toMasks[c]) : 0);
        if (!right) return std::string(names[c]) + " is " + std::to_string(got);
    }
    // Spare bits must come out clear, such as bit 15 of RGB555 or the top byte of RGBX32.
    if (out & ~used) return "bits outside the channels are set";
    return "";
}

uint32_t Read(const uint8_t* p, int bytes) {
    uint32_t value = 0;
    // Goes from the last byte to the first so that p[0] ends up lowest: the bytes 1, 2, 3 give
    // 0x030201.
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | p[i];
    return value;
}

TEST(Convert, EveryPairOfLayoutsRescalesEachChannelAndWritesNothingElse) {
    // The fixed seed gives the same pixels on each run, so a failure can be repeated.
    std::mt19937 random(7);
    const int width = 9, height = 4;
    for (const Layout& from : kLayouts) {
        for (const Layout& to : kLayouts) {
            SCOPED_TRACE(std::string(from.name) + " -> " + to.name);
            const int fromBytes = from.bpp / 8, toBytes = to.bpp / 8;
            // A 24-bit source row is 27 + 3 = 30 bytes. A converter that stepped by the row's
            // pixels instead of its pitch would go wrong from the second row on.
            const int pitch = width * fromBytes + 3;  // rows padded
            std::string bytes(static_cast<size_t>(pitch) * height, '\0');
            for (char& byte : bytes) byte = static_cast<char>(random());
            // Extremes first: all bits clear, all bits set.
            memset(&bytes[0], 0, fromBytes);
            // The second pixel. Fully set channels must reach exactly the top of the target range,
            // which Rescaled tests without tolerance.
            memset(&bytes[fromBytes], 0xFF, fromBytes);

            Picture source, dest;
            Fill(&source, from, width, height, pitch, bytes);
            Target(&dest, to);
            ASSERT_EQ(FatalText([&] { BITMAP_Convert(&source.image, &dest.image, 0); }), "");
            ASSERT_EQ(dest.image.pitch, width * toBytes);
            ASSERT_EQ(dest.image.width, width);
            ASSERT_EQ(dest.image.height, height);
            // Alpha masks are left out of the comparison on purpose. RGBX32 to RGBA32 counts as
            // the same layout, so the fourth byte is copied as it is instead of becoming 255, and
            // Check would reject it.
            const bool copied =
                from.bpp == to.bpp && from.rmask == to.rmask && from.gmask == to.gmask && from.bmask == to.bmask;
            for (int y = 0; y < height; ++y) {
                for (int x = 0; x < width; ++x) {
                    const uint8_t* s = reinterpret_cast<const uint8_t*>(bytes.data()) + y * pitch + x * fromBytes;
                    const uint8_t* d = dest.image.pixels + y * dest.image.pitch + x * toBytes;
                    const uint32_t in = Read(s, fromBytes), out = Read(d, toBytes);
                    if (copied)
                        ASSERT_EQ(out, in) << "pixel " << x << "," << y;
                    else
                        ASSERT_EQ(Check(in, from, out, to), "")
                            << "pixel " << x << "," << y << ": 0x" << std::hex << in << " -> 0x" << out;
                }
            }
        }
    }
}

TEST(Convert, FiveAndSixBitChannelsReachTheFullEightBitRange) {
    struct Case {
        const Layout* from;
        uint16_t pixel;
        uint8_t r, g, b;
    };
    // Exact results, stricter than the one step that Rescaled allows. 0x8410 holds red 16, green
    // 32 and blue 16: 16 × 255 / 31 rounds to 132 and 32 × 255 / 63 to 130. In RGB555 0x8000 sets
    // just the bit outside all channels, so it is black.
    const Case cases[] = {
        {&kRGB565, 0xFFFF, 255, 255, 255}, {&kRGB565, 0xF800, 255, 0, 0},     {&kRGB565, 0x07E0, 0, 255, 0},
        {&kRGB565, 0x001F, 0, 0, 255},     {&kRGB565, 0x8410, 132, 130, 132}, {&kRGB555, 0x7FFF, 255, 255, 255},
        {&kRGB555, 0x8000, 0, 0, 0},       {&kRGB555, 0x0421, 8, 8, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pixel);
        Picture source, dest;
        // The pixel's low byte goes first, matching the byte order of the masks.
        Fill(&source, *c.from, 1, 1, 2,
             std::string{static_cast<char>(c.pixel & 0xFF), static_cast<char>(c.pixel >> 8)});
        Target(&dest, kRGB24);
        BITMAP_Convert(&source.image, &dest.image, 0);
        EXPECT_EQ(Pixels(dest.image), Bytes({c.r, c.g, c.b}));
    }
}

TEST(Convert, WideBmpStyleRowsBecomePackedRedFirstRows) {
    const int width = 801, height = 3, pitch = 2404;  // 2403 bytes padded to 4
    // Padding is filled with 0xEE, so a pad byte taken for a pixel is noticed.
    std::string bytes(static_cast<size_t>(pitch) * height, '\xEE');
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Blue and red together hold the column number, which makes each pixel of a row
            // distinct. Column 800 is 0x320: blue 0x20, red 3.
            char* p = &bytes[y * pitch + 3 * x];
            p[0] = static_cast<char>(x);       // blue
            p[1] = static_cast<char>(y);       // green
            p[2] = static_cast<char>(x >> 8);  // red
        }
    Picture source, dest;
    Fill(&source, kBGR24, width, height, pitch, bytes);
    Target(&dest, kRGB24);
    BITMAP_Convert(&source.image, &dest.image, 1);
    // The last argument was 1, so the source has given up its pixels.
    EXPECT_EQ(source.image.pixels, nullptr);
    ASSERT_EQ(dest.image.pitch, 2403);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = dest.image.pixels + y * 2403 + 3 * x;
            ASSERT_EQ(p[0], x >> 8);
            ASSERT_EQ(p[1], y);
            ASSERT_EQ(p[2], x & 0xFF);
        }
}

TEST(Convert, SameLayoutCopiesTheRowsUnchanged) {
    // Rows of 12 pixel bytes and 2 marker bytes. The markers must not reach the packed result.
    const std::string bytes =
        "abcdefghijkl"
        "XX"
        "mnopqrstuvwx"
        "YY";
    Picture source, dest;
    Fill(&source, kRGB24, 4, 2, 14, bytes);
    Target(&dest, kRGBA32);  // alpha masks are not compared
    // Gives a 24-bit target with the colour masks of RGB24 but a non-zero alpha mask, which must
    // still be taken as the same layout.
    dest.image.bpp = 24;
    BITMAP_Convert(&source.image, &dest.image, 0);
    EXPECT_EQ(Pixels(dest.image), "abcdefghijklmnopqrstuvwx");
    EXPECT_NE(source.image.pixels, nullptr);
}

TEST(Convert, PaletteSourceGivesItsColoursAndGivesUpThePalette) {
    for (const Layout* to : {&kRGB24, &kRGBX32, &kBGRA32, &kRGB565}) {
        SCOPED_TRACE(to->name);
        Picture source, dest;
        Fill(&source, {"indexed", 8, 0, 0, 0, 0}, 3, 1, 3, Bytes({0, 2, 255}));
        source.image.palette = static_cast<uint8_t*>(calloc(768, 1));
        // Fills entries 0 to 2; the next line fills entry 255 at byte 255 × 3 = 765. These are the
        // entries used by the pixels 0, 2 and 255, so both ends of the palette are read.
        memcpy(source.image.palette, "\x10\x20\x30\x00\x00\x00\xF8\xFC\xF8", 9);
        memcpy(source.image.palette + 765, "\x01\x02\x03", 3);
        Target(&dest, *to);
        BITMAP_Convert(&source.image, &dest.image, 0);
        // The palette goes even though release is 0, while the pixels stay. A caller that needs
        // the palette afterwards must keep a copy.
        EXPECT_EQ(source.image.palette, nullptr);
        EXPECT_NE(source.image.pixels, nullptr);
        EXPECT_EQ(dest.image.palette, nullptr);
        const uint32_t entries[3] = {0x102030, 0xF8FCF8, 0x010203};
        // Describes a palette entry as a 32-bit pixel without alpha so that Check can judge it.
        // For BGRA32 it therefore expects alpha 255; for RGB565 the entry 0xF8FCF8 becomes 0xFFFF.
        const Layout paletteLayout = {"entry", 32, 0, 0xFF0000, 0x00FF00, 0x0000FF};
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(Check(entries[x], paletteLayout, Read(dest.image.pixels + x * (to->bpp / 8), to->bpp / 8), *to),
                      "");
    }
}

TEST(Convert, PalettePictureToTheOpenGlRgbaLayoutLeavesTheFourthByteZero) {
    Picture source, dest;
    Fill(&source, {"indexed", 8, 0, 0, 0, 0}, 2, 1, 2, Bytes({1, 0}));
    source.image.palette = static_cast<uint8_t*>(calloc(768, 1));
    memcpy(source.image.palette, "\x0A\x0B\x0C\xA0\xB0\xC0", 6);
    Target(&dest, kRGBX32);
    BITMAP_Convert(&source.image, &dest.image, 1);
    // Index 1 comes first, so the second palette entry leads. RGBX32 has no alpha mask, so its
    // fourth byte is 0 and not 255.
    EXPECT_EQ(Pixels(dest.image), Bytes({0xA0, 0xB0, 0xC0, 0, 0x0A, 0x0B, 0x0C, 0}));
    EXPECT_EQ(source.image.pixels, nullptr);
}

TEST(Convert, PalettePictureWithoutAPaletteComesOutBlack) {
    Picture source, dest;
    // The indices are not zero, so black output can't come from copying them through.
    Fill(&source, {"indexed", 8, 0, 0, 0, 0}, 2, 1, 2, Bytes({1, 200}));
    Target(&dest, kRGB24);
    BITMAP_Convert(&source.image, &dest.image, 0);
    EXPECT_EQ(Pixels(dest.image), std::string(6, '\0'));
}

TEST(Convert, AlphaPlaneIsCopiedAndReleasedOnlyWithRelease) {
    for (int release : {0, 1}) {
        SCOPED_TRACE(release);
        Picture source, dest;
        Fill(&source, kRGB24, 2, 2, 6, "abcdefghijkl");
        // One alpha byte per pixel, 2 × 2 = 4, held apart from the colours.
        source.image.alpha = static_cast<uint8_t*>(SYS_SAFEMALLOC(4));
        memcpy(source.image.alpha, "\x01\x02\x03\x04", 4);
        Target(&dest, kRGBX32);
        BITMAP_Convert(&source.image, &dest.image, release);
        ASSERT_NE(dest.image.alpha, nullptr);
        // The copy must be a block of its own: with a shared one, releasing the source's plane
        // would leave the destination pointing at freed memory.
        EXPECT_NE(dest.image.alpha, source.image.alpha);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(dest.image.alpha), 4), "\x01\x02\x03\x04");
        EXPECT_EQ(source.image.alpha == nullptr, release == 1);
        EXPECT_EQ(source.image.pixels == nullptr, release == 1);
    }
}

TEST(Convert, WritesIntoABufferTheCallerProvides) {
    Picture source, dest;
    Fill(&source, kBGR24, 2, 1, 6, "abcdef");
    Target(&dest, kRGB24);
    uint8_t* buffer = static_cast<uint8_t*>(SYS_SAFEMALLOC(6));
    dest.image.pixels = buffer;
    BITMAP_Convert(&source.image, &dest.image, 0);
    // Conversion must write into the given block and not replace it. The block has to hold the
    // packed result, here 2 pixels of 3 bytes.
    EXPECT_EQ(dest.image.pixels, buffer);
    EXPECT_EQ(Pixels(dest.image), "cbafed");
}

TEST(Convert, RefusedConversionsEndWithTheirMessages) {
    struct Case {
        const char* name;
        Layout to;
        const char* message;
    };
    // Depths of 8 bits and below get BITMAP_Convert's own message; the others get the one for a
    // failed converter request. The mask 0xF0F has eight bits set but leaves bits 4 to 7 out.
    const Case cases[] = {
        {"8-bit destination", {"8", 8, 0, 0, 0, 0}, "BITMAP_Convert:: 8bit or less pixel format not supported!"},
        {"0-bit destination", {"0", 0, 0, 0, 0, 0}, "BITMAP_Convert:: 8bit or less pixel format not supported!"},
        {"12-bit destination", {"12", 12, 0, 0xF00, 0xF0, 0xF}, "BITMAP_Convert:Hermes_ConverterRequest() error!"},
        {"mask with a gap", {"gap", 24, 0, 0xF0F, 0xF000, 0xFF0000}, "BITMAP_Convert:Hermes_ConverterRequest() error!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Picture source, dest;
        Fill(&source, kBGR24, 2, 1, 6, "abcdef");
        Target(&dest, c.to);
        EXPECT_EQ(FatalText([&] { BITMAP_Convert(&source.image, &dest.image, 0); }), c.message);
    }
}

TEST(Convert, RefusedConversionLeavesNothingBehind) {
    auto refuse = [] {
        Picture source, dest;
        Fill(&source, kBGR24, 2, 1, 6, "abcdef");
        Target(&dest, {"gap", 24, 0, 0xF0F, 0xF000, 0xFF0000});
        FatalText([&] { BITMAP_Convert(&source.image, &dest.image, 0); });
    };
    // One call before measuring, so that memory set up once and kept does not count as growth.
    refuse();
    const int64_t before = HeapInUse();
    for (int i = 0; i < 20; ++i) refuse();
    // Allows a little noise across the 20 calls: 52 bytes left behind by each would already make
    // 1040 and fail.
    EXPECT_LT(HeapInUse() - before, 1024);
}

TEST(Convert, SourceWithoutPixelsIsAnAssertionFailure) {
    EnsureEngine();
    Picture source, dest;
    // The source has a valid format but is given no pixels. Fill is not used, as it always
    // allocates a block.
    BITMAP_SetPixelFormat(&source.image, 24, 0, 0xFF, 0xFF00, 0xFF0000, 1);
    Target(&dest, kRGB24);
    std::string text = FatalText([&] { BITMAP_Convert(&source.image, &dest.image, 0); });
    const std::string prefix = "Assertion failed! -> File src/images/Graphics_Format.cpp, Line ";
    EXPECT_EQ(text.substr(0, prefix.size()), prefix);
    // The line number is not fixed, so edits to the source file don't break the test. The min
    // keeps the pointer inside the text when it is shorter than the prefix; atoi then returns 0
    // and the check fails.
    EXPECT_GT(atoi(text.c_str() + std::min(prefix.size(), text.size())), 0) << text;
}

TEST(Convert, DestinationTooLargeForOneBlockIsRefused) {
    EnsureEngine();
    Picture source, dest;
    // The indexed picture takes 65535 × 65535 = 4294836225 bytes, which still fits in 32 bits, but
    // four bytes per pixel make 17179344900, which does not. There is one real byte behind the
    // source, so the refusal must come before any pixels are read.
    Fill(&source, {"indexed", 8, 0, 0, 0, 0}, 65535, 65535, 65535, "x");
    Target(&dest, kRGBX32);
    EXPECT_EQ(FatalText([&] { BITMAP_Convert(&source.image, &dest.image, 0); }), "BITMAP_Convert:: Image too large");
}

}  // namespace
