// Pictures too large for the memory left: each loader ends with the
// out-of-memory prompt, answered either way, and whatever the load had
// taken before is released with the record.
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
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1:max_allocation_size_mb=256"; }
#endif

namespace {

// While it lives, allocations beyond 256 MB more than the program has fail.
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
        lower.rlim_cur = pages * sysconf(_SC_PAGESIZE) + (256u << 20);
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

const int kSide = 32768;  // 1 GB of 8-bit pixels

std::string PngChunk(const std::string& type, const std::string& body) {
    std::string chunk = type + body;
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(chunk.data()), static_cast<uInt>(chunk.size()));
    auto be32 = [](uint32_t v) { return Bytes({int(v >> 24), int(v >> 16 & 255), int(v >> 8 & 255), int(v & 255)}); };
    return be32(static_cast<uint32_t>(body.size())) + chunk + be32(static_cast<uint32_t>(crc));
}

std::string HugeJpeg() {
    std::string grey = ReadFile(FixtureDir("jpg") + "/grey.jpg");
    grey.replace(grey.find("\xFF\xC0") + 5, 4, std::string("\x80\x00\x80\x00", 4));
    return grey;
}

std::string HugePng() {  // RGBA, 16384 × 16384: 768 MB of pixels
    const std::string ihdr = Bytes({0, 0, 0x40, 0, 0, 0, 0x40, 0, 8, 6, 0, 0, 0});
    return "\x89PNG\r\n\x1A\n" + PngChunk("IHDR", ihdr) + PngChunk("IDAT", "x");
}

std::string HugeBmp() {
    const std::string info = Le32(40) + Le32(kSide) + Le32(kSide) + Le16(1) + Le16(8) + Le32(0) + Le32(0) + Le32(0) +
                             Le32(0) + Le32(2) + Le32(0);
    return "BM" + Le32(0) + Le32(0) + Le32(14 + 40 + 8) + info + std::string(8, '\x40');
}

std::string HugeTga() {  // colour-mapped, two entries
    return Bytes({0, 1, 1}) + Le16(0) + Le16(2) + Bytes({24}) + Le16(0) + Le16(0) + Le16(kSide) + Le16(kSide) +
           Bytes({8, 0}) + std::string(6, '\x40');
}

std::string HugeGif() {
    return "GIF89a" + Le16(kSide) + Le16(kSide) + Bytes({0x80, 0, 0}) + std::string(6, '\x40') + "," + Le16(0) +
           Le16(0) + Le16(kSide) + Le16(kSide) + Bytes({0, 8, 1, 0, 0});
}

std::string HugePcx() {  // one plane, with a body of 100 KB
    std::string header = Bytes({10, 5, 1, 8}) + Le16(0) + Le16(0) + Le16(kSide - 1) + Le16(kSide - 1);
    header.resize(65, '\0');
    header += Bytes({1}) + Le16(kSide);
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
        {"JPEG", HugeJpeg(), 1u << 30, "src/images/Jpg_Format.cpp"},
        {"PNG", HugePng(), 3u << 28, "src/images/PNG_Format.cpp"},
        {"BMP", HugeBmp(), 1u << 30, "src/images/BMP_Format.cpp"},
        {"TGA", HugeTga(), 1u << 30, "src/images/Tga_Format.cpp"},
        {"GIF", HugeGif(), 1u << 30, "src/images/Gif_Format.cpp"},
        {"PCX", HugePcx(), 1u << 30, "src/images/Pcx_Format.cpp"},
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
                answer[0] == 'y' ? "SYS_SafeMalloc: Out of memory on " + std::to_string(c.planeBytes + 4u) + " bytes in " + c.source
                                 : std::string("Assertion failed! -> File ") + c.source;
            EXPECT_EQ(text.substr(0, expected.size()), expected);
        }
    }
}

}  // namespace
