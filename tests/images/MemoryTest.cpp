// Pictures too large for the memory left: each loader ends with the
// out-of-memory prompt, answered either way, and whatever the load had
// taken before is released with the record. Pictures larger than a texture
// can ever be are refused with the loader's size message before anything
// of their size is allocated.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>

#include "ImageTestSupport.h"
#include "TestSupport.h"

#if defined(__SANITIZE_ADDRESS__)
// An address-space limit would break the sanitizer's shadow memory: its
// allocator refuses large blocks instead.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1:max_allocation_size_mb=128"; }
#endif

namespace {

// While it lives, allocations beyond 128 MB more than the program has fail.
class MemoryLimit {
public:
    MemoryLimit() {
#if !defined(__SANITIZE_ADDRESS__)
        getrlimit(RLIMIT_AS, &m_old);
        unsigned long pages = 0;
        if (FILE* statm = fopen("/proc/self/statm", "r")) {
            if (fscanf(statm, "%lu", &pages) != 1) pages = 0;
            fclose(statm);
        }
        rlimit lower = m_old;
        lower.rlim_cur = pages * sysconf(_SC_PAGESIZE) + (128u << 20);
        setrlimit(RLIMIT_AS, &lower);
#endif
    }
    ~MemoryLimit() {
#if !defined(__SANITIZE_ADDRESS__)
        setrlimit(RLIMIT_AS, &m_old);
#endif
    }
    MemoryLimit(const MemoryLimit&) = delete;
    MemoryLimit& operator=(const MemoryLimit&) = delete;

private:
    rlimit m_old{};
};

// Pictures of kSide × kSide 8-bit pixels: 256 MB, the most a loader takes.
const int kSide = 16384;

std::string Be16(int value) { return Bytes({value >> 8 & 255, value & 255}); }
std::string Be32(uint32_t value) {
    return Be16(static_cast<int>(value >> 16)) + Be16(static_cast<int>(value & 0xFFFF));
}

std::string PngChunk(const std::string& type, const std::string& body) {
    std::string chunk = type + body;
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(chunk.data()), static_cast<uInt>(chunk.size()));
    return Be32(static_cast<uint32_t>(body.size())) + chunk + Be32(static_cast<uint32_t>(crc));
}

std::string HugeJpeg(int width, int height) {  // grey
    std::string grey = ReadFile(FixtureDir("jpg") + "/grey.jpg");
    grey.replace(grey.find("\xFF\xC0") + 5, 4, Be16(height) + Be16(width));
    return grey;
}

std::string HugePng(int width, int height, int colourType) {
    const std::string ihdr = Be32(width) + Be32(height) + Bytes({8, colourType, 0, 0, 0});
    return "\x89PNG\r\n\x1A\n" + PngChunk("IHDR", ihdr) + PngChunk("IDAT", "x");
}

std::string HugeBmp(int width, int height, int bitCount) {  // with two colours
    const std::string info = Le32(40) + Le32(width) + Le32(height) + Le16(1) + Le16(bitCount) + Le32(0) + Le32(0) +
                             Le32(0) + Le32(0) + Le32(2) + Le32(0);
    return "BM" + Le32(0) + Le32(0) + Le32(14 + 40 + 8) + info + std::string(8, '\x40');
}

std::string HugeTga(int width, int height) {  // colour-mapped, two entries
    return Bytes({0, 1, 1}) + Le16(0) + Le16(2) + Bytes({24}) + Le16(0) + Le16(0) + Le16(width) + Le16(height) +
           Bytes({8, 0}) + std::string(6, '\x40');
}

std::string HugeGif(int width, int height) {
    return "GIF89a" + Le16(width) + Le16(height) + Bytes({0x80, 0, 0}) + std::string(6, '\x40') + "," + Le16(0) +
           Le16(0) + Le16(width) + Le16(height) + Bytes({0, 8, 1, 0, 0});
}

std::string HugePcx(int width, int height, int planes) {  // with a body of 100 KB
    std::string header = Bytes({10, 5, 1, 8}) + Le16(0) + Le16(0) + Le16(width - 1) + Le16(height - 1);
    header.resize(65, '\0');
    header += Bytes({planes}) + Le16(width);
    header.resize(128, '\0');
    return header + std::string(100000, '\x41') + "\x0C" + std::string(768, '\x40');
}

TEST(Memory, PictureTooLargeForTheMemoryLeftReleasesWhatTheLoadTook) {
    struct Case {
        const char* name;
        std::string bytes;
        uint32_t planeBytes;
        const char* source;
    };
    const Case cases[] = {
        {"JPEG", HugeJpeg(kSide, kSide), 1u << 28, "src/images/Jpg_Format.cpp"},
        {"PNG", HugePng(kSide, kSide, 0), 1u << 28, "src/images/PNG_Format.cpp"},
        {"BMP", HugeBmp(kSide, kSide, 8), 1u << 28, "src/images/BMP_Format.cpp"},
        {"TGA", HugeTga(kSide, kSide), 1u << 28, "src/images/Tga_Format.cpp"},
        {"GIF", HugeGif(kSide, kSide), 1u << 28, "src/images/Gif_Format.cpp"},
        {"PCX", HugePcx(kSide, kSide, 1), 1u << 28, "src/images/Pcx_Format.cpp"},
    };
    for (const Case& c : cases) {
        for (const char* answer : {"yes", "no"}) {
            SCOPED_TRACE(std::string(c.name) + ", prompt answered " + answer);
            ScopedEnv boxes("VELVANOR_MESSAGEBOX", answer);
            auto load = [&] {
                Picture picture;
                MemoryLimit limit;
                return LoadBytes(c.bytes, &picture);
            };
            load();
            const int64_t before = HeapInUse();
            const std::string text = load();
            EXPECT_LT(HeapInUse() - before, 1024);
            const std::string expected =
                answer[0] == 'y'
                    ? "SYS_SafeMalloc: Out of memory on " + std::to_string(c.planeBytes + 4u) + " bytes in " + c.source
                    : std::string("Assertion failed! -> File ") + c.source;
            EXPECT_EQ(text.substr(0, expected.size()), expected);
        }
    }
}

// Beyond 16384 pixels on a side or 256 MB in the pixel plane: the memory
// limit makes any allocation of the plane show as the out-of-memory prompt.
TEST(Memory, PictureLargerThanATextureCanBeIsRefusedBeforeItsPlaneIsAllocated) {
    ScopedEnv boxes("VELVANOR_MESSAGEBOX", "yes");
    const int justOver = 5462;  // rows of 3 × 16384 bytes just over 256 MB
    MemoryLimit limit;
    ExpectRefusals(
        {
            {"JPEG 16385 wide", HugeJpeg(kSide + 1, 16), "JPG_Load::Image too large -> picture.bin"},
            {"PNG of 1 GB", HugePng(kSide, kSide, 6), "PNG_Load::Image too large picture.bin"},
            {"BMP just over 256 MB", HugeBmp(kSide, justOver, 24), "BMP_Load::Bad size picture.bin"},
            {"TGA 16385 high", HugeTga(1, kSide + 1), "TGA_Load::Unsupported size picture.bin"},
            {"GIF of 4 GB", HugeGif(65535, 65535), "GIF_Load::Image too large -> picture.bin"},
            {"GIF 16385 wide", HugeGif(kSide + 1, 1), "GIF_Load::Image too large -> picture.bin"},
            {"PCX just over 256 MB", HugePcx(kSide, justOver, 3), "PCX_Load::Bad size picture.bin"},
        },
        nullptr);
}

}  // namespace
