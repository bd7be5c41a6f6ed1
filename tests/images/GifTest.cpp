// The GIF loader: Pillow's and ImageMagick's files against Pillow's decode,
// and code streams from a small encoder of our own for the cases encoders
// rarely write.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <utility>

#include "ImageTestSupport.h"
#include "TestSupport.h"
#include "images/Gif_Format.h"

namespace {

std::string Fixture(const std::string& name) { return FixtureDir("gif") + "/" + name; }

// With 8-bit pixels, codes 0 to 255 stand for single bytes, so the first code free for a longer
// string is 258.
const int kClear = 256, kEnd = 257;

// Packs codes least significant bit first, with the code widths a decoder
// uses: 9 bits after a clear code, one more each time its table reaches
// the next power of two, at most 12.
class CodeWriter {
public:
    // Writes the code at the current width, then decides the width of the next one. A decoder adds
    // no entry for the first code after a clear, which has no predecessor, so m_next moves from
    // the second on: it reaches 512 with the 255th code, still 9 bits wide, and the 256th takes
    // 10. Codes 256 and 1 yield the bytes 0x00 and 0x03 and leave two zero bits pending.
    void Put(int code) {
        m_bits |= static_cast<uint64_t>(code) << m_count;
        m_count += m_width;
        while (m_count >= 8) {
            m_bytes += static_cast<char>(m_bits & 0xFF);
            m_bits >>= 8;
            m_count -= 8;
        }
        // The clear code itself goes out at the old width; the return to 9 bits applies to what
        // follows it.
        if (code == kClear) {
            m_width = 9;
            m_next = 258;
            m_sinceClear = 0;
        } else if (++m_sinceClear > 1 && m_next < 4096) {
            if (++m_next == 1 << m_width && m_width < 12) ++m_width;
        }
    }
    // Pads the last 1 to 7 bits with zeros to a whole byte. The pending count is not reset, so a
    // second call would append that byte again: call it once, after the last Put.
    std::string Finish() {
        if (m_count) m_bytes += static_cast<char>(m_bits & 0xFF);
        return m_bytes;
    }

private:
    std::string m_bytes;
    uint64_t m_bits = 0;
    int m_count = 0;
    // The starting values equal the state after a clear code, which lets a stream begin without
    // one.
    int m_width = 9;
    int m_next = 258;
    int m_sinceClear = 0;
};

struct LzwOptions {
    bool leadingClear = true;
    bool endCode = true;
    // Emits a clear code when the table is full; otherwise carries on with
    // 12-bit codes and a full table.
    bool clearWhenFull = false;
};

// With `filled` set when the string table reached its 4096 entries.
std::string EncodeLzw(const std::string& pixels, const LzwOptions& options = LzwOptions(), bool* filled = nullptr) {
    // Greedy matching: prefix is the code of the longest known string ending at the current byte.
    // When the next byte makes an unknown string, the prefix is written and that byte starts the
    // next string.
    CodeWriter out;
    std::map<std::pair<int, uint8_t>, int> table;
    int next = 258;
    if (options.leadingClear) out.Put(kClear);
    int prefix = static_cast<uint8_t>(pixels[0]);
    for (size_t i = 1; i < pixels.size(); ++i) {
        const uint8_t c = static_cast<uint8_t>(pixels[i]);
        auto found = table.find({prefix, c});
        if (found != table.end()) {
            prefix = found->second;
            continue;
        }
        out.Put(prefix);
        // A new string can be used at once. For a run of 5s, code 5 goes out, {5, 5} becomes 258,
        // and 258 is the very next code written, before a decoder has completed that entry.
        if (next < 4096) table[{prefix, c}] = next++;
        if (next == 4096) {
            if (filled) *filled = true;
            if (options.clearWhenFull) {
                // The writer and the map must restart together, or the code widths and the code
                // numbers would drift apart. The byte in hand is not lost: it becomes the prefix
                // below.
                out.Put(kClear);
                table.clear();
                next = 258;
            }
        }
        prefix = c;
    }
    // The loop writes a string only when a mismatch follows it, so the last one is still pending
    // here.
    out.Put(prefix);
    if (options.endCode) out.Put(kEnd);
    return out.Finish();
}

// Splits data into GIF sub-blocks, each led by its length byte, and closes with a zero length. 600
// bytes become blocks of 255, 255 and 90; empty data gives the terminator alone.
std::string SubBlocks(const std::string& data) {
    std::string blocks;
    for (size_t at = 0; at < data.size(); at += 255) {
        std::string piece = data.substr(at, 255);
        blocks += static_cast<char>(piece.size()) + piece;
    }
    return blocks + '\0';
}

// What MakeGif writes around the code stream. The defaults describe a valid 16 × 8 picture, 128
// pixels, so a test changes just the field it is about.
struct GifLayout {
    const char* version = "89a";
    int width = 16;
    int height = 8;
    bool globalTable = true;
    bool localTable = false;
    int minimumCodeSize = 8;
    std::string extensions;
    int separator = 0x2C;
};

// 256 entries of red, green and blue, 768 bytes. The seed shifts red and blue: entry 0 is (0, 0,
// 255) for seed 0 and (99, 0, 98) for seed 99, so the tables can be told apart.
std::string ColourTable(int seed) {
    std::string table;
    for (int i = 0; i < 256; ++i) table += Bytes({(i + seed) & 0xFF, (i * 3) & 0xFF, (255 - i + seed) & 0xFF});
    return table;
}

// The flag bytes 0xF7 and 0x87 announce a table of 256 entries, which must agree with the length
// of ColourTable. With the global table and no extensions, the image descriptor starts at byte 781
// and the code data at 793.
std::string MakeGif(const GifLayout& s, const std::string& codes) {
    std::string gif =
        std::string("GIF") + s.version + Le16(s.width) + Le16(s.height) + Bytes({s.globalTable ? 0xF7 : 0x00, 0, 0});
    if (s.globalTable) gif += ColourTable(0);
    gif += s.extensions + Bytes({s.separator}) + Le16(0) + Le16(0) + Le16(s.width) + Le16(s.height) +
           Bytes({s.localTable ? 0x87 : 0x00});
    if (s.localTable) gif += ColourTable(99);
    return gif + Bytes({s.minimumCodeSize}) + SubBlocks(codes) + ";";
}

// Pixels that repeat enough to build long strings.
std::string Pixels(size_t count, int period) {
    std::string pixels;
    // A shorter result is the start of a longer one with the same period, which the tests of cut
    // streams use. Period 9 begins 0, 2, 4, 7, 0, 2, 5, 7, 0.
    for (size_t i = 0; i < count; ++i) pixels += static_cast<char>((i * 7 / 3) % period);
    return pixels;
}

// Reads width × height bytes in one run, which is right only for 8-bit rows without padding, where
// the pitch equals the width.
std::string Decoded(const gBITMAP& image) {
    return std::string(reinterpret_cast<char*>(image.pixels), static_cast<size_t>(image.width) * image.height);
}

TEST(Gif, PillowAndImageMagickFilesMatchTheReferenceDecode) {
    for (const char* name : {"plain.gif", "extensions.gif", "frames.gif", "v87.gif"}) {
        SCOPED_TRACE(name);
        Picture picture;
        ASSERT_EQ(LoadPath(Fixture(name), &picture), "");
        EXPECT_EQ(picture.image.bpp, 8u);
        EXPECT_EQ(picture.image.pitch, picture.image.width);
        EXPECT_EQ(Difference(ToRgb(picture), ReferenceDecode(Fixture(name), "RGB")), "");
    }
}

TEST(Gif, ExtensionsAndLaterFramesDoNotChangeTheRecord) {
    Picture plain;
    ASSERT_EQ(LoadPath(Fixture("plain.gif"), &plain), "");
    for (const char* name : {"extensions.gif", "frames.gif"}) {
        SCOPED_TRACE(name);
        Picture other;
        ASSERT_EQ(LoadPath(Fixture(name), &other), "");
        EXPECT_EQ(Decoded(other.image), Decoded(plain.image));
        EXPECT_EQ(std::string(reinterpret_cast<char*>(other.image.palette), 768),
                  std::string(reinterpret_cast<char*>(plain.image.palette), 768));
    }
}

// The loader leaves interlaced rows as they are stored, while the reference has them in display
// order, so it is the reference that gets rearranged.
TEST(Gif, InterlacedRowsStayInTheStoredPassOrder) {
    Picture picture;
    ASSERT_EQ(LoadPath(Fixture("interlaced.gif"), &picture), "");
    EXPECT_EQ(Difference(ToRgb(picture), InPassOrder(ReferenceDecode(Fixture("interlaced.gif"), "RGB"))), "");
}

TEST(Gif, CodeStreamsDecodeToTheirPixels) {
    struct Case {
        const char* name;
        std::string pixels;
        LzwOptions options;
    };
    LzwOptions noLeadingClear;
    noLeadingClear.leadingClear = false;
    LzwOptions clearing;
    clearing.clearWhenFull = true;
    const Case cases[] = {
        {"a repeated byte: codes equal to the next free code", std::string(128, '\x05'), LzwOptions()},
        {"table full, no clear code, 12-bit codes go on", Pixels(64 * 512, 251), LzwOptions()},
        {"table full, cleared", Pixels(64 * 512, 251), clearing},
        {"no leading clear code", Pixels(16 * 8, 40), noLeadingClear},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GifLayout layout;
        layout.width = 64;
        layout.height = static_cast<int>(c.pixels.size() / 64);
        bool filled = false;
        const std::string codes = EncodeLzw(c.pixels, c.options, &filled);
        // Makes sure the long cases do reach a full table. 128 pixels can add at most 127 strings,
        // far from the 3838 that fill it.
        EXPECT_EQ(filled, c.pixels.size() > 4096);
        Picture picture;
        ASSERT_EQ(LoadBytes(MakeGif(layout, codes), &picture), "");
        EXPECT_EQ(Decoded(picture.image), c.pixels);
    }
}

// The picture has 128 pixels. A stream of 100 leaves the last 28 at zero, and from a stream of
// 1000 the first 128 are kept.
TEST(Gif, ShortAndLongStreamsFillExactlyThePicture) {
    GifLayout layout;
    Picture shortPicture, longPicture;
    ASSERT_EQ(LoadBytes(MakeGif(layout, EncodeLzw(Pixels(100, 9))), &shortPicture), "");
    EXPECT_EQ(Decoded(shortPicture.image), Pixels(100, 9) + std::string(28, '\0'));
    ASSERT_EQ(LoadBytes(MakeGif(layout, EncodeLzw(Pixels(1000, 9))), &longPicture), "");
    EXPECT_EQ(Decoded(longPicture.image), Pixels(128, 9));
}

// With both tables present the local one wins. With neither, the indices are still decoded, the
// palette stays null and the conversion to RGB gives black.
TEST(Gif, ColourTables) {
    GifLayout local;
    local.localTable = true;
    GifLayout none;
    none.globalTable = false;
    Picture withLocal, withNone;
    ASSERT_EQ(LoadBytes(MakeGif(local, EncodeLzw(Pixels(128, 9))), &withLocal), "");
    EXPECT_EQ(std::string(reinterpret_cast<char*>(withLocal.image.palette), 768), ColourTable(99));
    ASSERT_EQ(LoadBytes(MakeGif(none, EncodeLzw(Pixels(128, 9))), &withNone), "");
    EXPECT_EQ(withNone.image.palette, nullptr);
    EXPECT_EQ(Decoded(withNone.image), Pixels(128, 9));
    EXPECT_EQ(ToRgb(withNone).bytes, std::string(128 * 3, '\0'));
}

TEST(Gif, RefusedFilesEndWithTheirMessages) {
    const std::string codes = EncodeLzw(Pixels(128, 9));
    auto with = [&](void (*change)(GifLayout&)) {
        GifLayout layout;
        change(layout);
        return MakeGif(layout, codes);
    };
    // After 1 and 2 the table holds just 258, so 259 is the highest code a decoder could still
    // accept, and 300 lies beyond it.
    CodeWriter corrupt;
    for (int code : {kClear, 1, 2, 300}) corrupt.Put(code);
    // 258 needs a previous code to build on, and a clear code has just removed it.
    CodeWriter clearThenCode;
    for (int code : {kClear, kClear, 258}) clearThenCode.Put(code);
    // Here the expected message comes from the memory file, not from GIF_Load: the loader reads on
    // for the end code until the data runs out.
    LzwOptions noEnd;
    noEnd.endCode = false;
    ExpectRefusals(
        {
            {"not a GIF", "GIX" + with([](GifLayout&) {}).substr(3), "GIF_Load::Not a GIF image file -> picture.bin"},
            {"version 88a", with([](GifLayout& s) { s.version = "88a"; }),
             "GIF_Load:: Unsupported version -> picture.bin"},
            {"no image separator", with([](GifLayout& s) { s.separator = 0x3B; }),
             "GIF_Load:: Unknown error -> picture.bin "},
            {"minimum code size 2", with([](GifLayout& s) { s.minimumCodeSize = 2; }),
             "GIF_Load::Unsupported format -> picture.bin"},
            {"minimum code size 7", with([](GifLayout& s) { s.minimumCodeSize = 7; }),
             "GIF_Load::Unsupported format -> picture.bin"},
            {"code past the next free code", MakeGif(GifLayout(), corrupt.Finish()),
             "GIF_Load::Corrupt image data -> picture.bin"},
            {"table code right after a clear code", MakeGif(GifLayout(), clearThenCode.Finish()),
             "GIF_Load::Corrupt image data -> picture.bin"},
            {"no end code", MakeGif(GifLayout(), EncodeLzw(Pixels(128, 9), noEnd)),
             "SYS_FILEMEM::Read() -> Can't read"},
            {"cut in the image data", with([](GifLayout&) {}).substr(0, 800), "SYS_FILEMEM::"},
        },
        GIF_Load);
    // This one goes through BITMAP_Load, and the whole message is compared, path included.
    Picture sixteen;
    EXPECT_EQ(LoadPath(Fixture("sixteen.gif"), &sixteen), "GIF_Load::Unsupported format -> " + Fixture("sixteen.gif"));
}

TEST(Gif, ExtensionsOfAnyLengthAreSkipped) {
    GifLayout layout;
    // A graphic control block of 4 bytes, a comment spread over three sub-blocks and an
    // application block, to check that skipping follows the length bytes up to the terminator.
    layout.extensions = Bytes({0x21, 0xF9, 4, 1, 0, 0, 3, 0}) + Bytes({0x21, 0xFE}) + SubBlocks(std::string(600, 'c')) +
                        Bytes({0x21, 0xFF}) + SubBlocks("NETSCAPE2.0");
    Picture picture;
    ASSERT_EQ(LoadBytes(MakeGif(layout, EncodeLzw(Pixels(128, 9))), &picture), "");
    EXPECT_EQ(Decoded(picture.image), Pixels(128, 9));
}

TEST(Gif, NullFileIsAnAssertionFailure) {
    Picture picture;
    EnsureEngine();
    std::string text = FatalText([&] { GIF_Load(nullptr, &picture.image); });
    const std::string prefix = "Assertion failed! -> File src\\Gif_Format, Line ";
    EXPECT_EQ(text.substr(0, prefix.size()), prefix);
    // The line number may change, so it need only be positive. The min keeps the pointer inside a
    // text shorter than the prefix, where atoi then yields 0 and the check fails.
    EXPECT_GT(atoi(text.c_str() + std::min(prefix.size(), text.size())), 0) << text;
}

}  // namespace
