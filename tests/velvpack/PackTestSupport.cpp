/*
 * Fixed seeds turn into repeatable text, noise, sound and picture bytes, which are grouped into
 * file sets and packed in memory through the writer. The result can then be checked in two ways:
 * by walking its blocks field by field, or by having unar extract it and comparing the files. Both
 * checks report a bad archive through their return value, so the calling test decides whether that
 * is a failure.
 */
#include "PackTestSupport.h"

#include <cmath>
#include <filesystem>
#include <random>

#include "TestSupport.h"
#include "files/rar/Rar_Crypt.h"

namespace fs = std::filesystem;

std::string TextBytes(size_t size, uint32_t seed) {
    static const char* const kWords[] = {"velvanor", "picture", "sound",  "window", "table", "member", "archive",
                                         "the",      "of",      "and",    "a",      "show",  "frame",  "texture",
                                         "engine",   "mode",    "screen", "time",   "music", "light",  "colour"};
    // The raw generator output is used with %, since the standard fixes the sequence of mt19937
    // but not the results of its distributions. Drawing word and separator in two statements keeps
    // the order of the draws fixed.
    std::mt19937 random(seed);
    std::string text;
    while (text.size() < size) {
        text += kWords[random() % (sizeof(kWords) / sizeof(kWords[0]))];
        text += random() % 9 == 0 ? ".\n" : " ";
    }
    // The last word may be cut short, so that the length is exact.
    text.resize(size);
    return text;
}

std::string NoiseBytes(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    return bytes;
}

std::string SoundBytes(size_t frames) {
    std::mt19937 random(7);
    std::string bytes;
    for (size_t i = 0; i < frames; i++) {
        // The peak is below 9000 + 3000 + 64, so a sample fits 16 signed bits. The small noise
        // keeps the waves from repeating exactly.
        int left = static_cast<int>(9000 * sin(i * 0.021) + 3000 * sin(i * 0.13)) + static_cast<int>(random() % 64);
        int right = static_cast<int>(7000 * sin(i * 0.017 + 1)) + static_cast<int>(random() % 64);
        for (int sample : {left, right}) {
            bytes += static_cast<char>(sample & 0xFF);
            bytes += static_cast<char>((sample >> 8) & 0xFF);
        }
    }
    return bytes;
}

std::string PictureBytes(int width, int height) {
    std::string bytes;
    for (int y = 0; y < height; y++)
        for (int x = 0; x < width; x++) {
            // x stays below width, so the value stays below 255: at width 160 the last column
            // gives 159 * 255 / 160 = 253.
            bytes += static_cast<char>(x * 255 / width);
            bytes += static_cast<char>(y * 255 / height);
            bytes += static_cast<char>((x * y / 16 + x) & 0xFF);
        }
    return bytes;
}

std::vector<PackFile> VarietyFiles() {
    // More than the window, with copies near and far (up to 600 KB back).
    std::string big = TextBytes(300000, 1) + NoiseBytes(200000, 2) + std::string(70000, '\0') + TextBytes(400000, 3);
    // This makes 970000 + 400000 = 1370000 bytes, and the repeat lies 970000 bytes after its
    // source, just within a window of 1048576.
    big += big.substr(0, 400000);
    // Empty files first (a solid archive then starts with one) and between.
    return {
        {"empty", ""},
        {"docs/readme.txt", TextBytes(60000, 4)},
        {"docs/empty", ""},
        {"one", "x"},
        {"noise.bin", NoiseBytes(40000, 5)},
        {"sound.pcm", SoundBytes(40000)},
        {"picture.rgb", PictureBytes(160, 120)},
        {"big.bin", big},
    };
}

std::vector<PackFile> ManyFiles(int count) {
    std::vector<PackFile> files;
    const std::string shared = TextBytes(3000, 9);
    // The offset is at most 999, so 1500 bytes always remain of the 3000. File 27 starts at 999
    // and file 28 at 1036 % 1000 = 36.
    for (int i = 0; i < count; i++)
        files.push_back(
            {"many/file" + std::to_string(i) + ".txt", shared.substr(i * 37 % 1000, 1500) + TextBytes(200, i)});
    return files;
}

std::string BuildArchive(const std::vector<PackFile>& files, const RAR_WRITEOPTIONS& options) {
    CRarWriter writer(options);
    return BuildArchive(files, &writer);
}

// The archive is what Begin returns followed by one block per file, in the order given; a solid
// archive depends on that order.
std::string BuildArchive(const std::vector<PackFile>& files, CRarWriter* writer) {
    std::vector<uint8_t> archive = writer->Begin();
    for (const PackFile& file : files) {
        std::vector<uint8_t> block = writer->AddMember(file.name, reinterpret_cast<const uint8_t*>(file.bytes.data()),
                                                       file.bytes.size(), 0x5A2B3C4D);
        archive.insert(archive.end(), block.begin(), block.end());
    }
    return std::string(archive.begin(), archive.end());
}

namespace {

// Reads a little-endian number by starting at its highest byte: 34 12 with width 2 gives 0x12,
// then 0x1234. The caller checks the bounds.
uint32_t Get(const std::string& bytes, size_t at, int width) {
    uint32_t value = 0;
    for (int i = width - 1; i >= 0; i--) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
    return value;
}

}  // namespace

bool WalkArchive(const std::string& archive, std::vector<RarBlock>* blocks) {
    // The table must be set up before RAR_CRC32 is called below.
    RAR_InitCRC();
    blocks->clear();
    // The explicit length keeps the zero byte that ends the marker.
    if (archive.compare(0, 7, std::string("Rar!\x1a\x07\x00", 7)) != 0) return false;
    for (size_t at = 7; at < archive.size();) {
        if (archive.size() - at < 7) return false;
        RarBlock block = {};
        block.type = static_cast<uint8_t>(archive[at + 2]);
        block.flags = static_cast<uint16_t>(Get(archive, at + 3, 2));
        uint32_t headerSize = Get(archive, at + 5, 2);
        // A size below the 7 common header bytes is refused, which also guarantees that the walk
        // moves forward.
        if (headerSize < 7 || at + headerSize > archive.size()) return false;
        // The stored value is the low 16 bits of a CRC that starts after the value itself. A
        // mismatch is only recorded, so tests can look at the block.
        block.checkValueOk = (RAR_CRC32(archive.data() + at + 2, headerSize - 2) & 0xFFFF) == Get(archive, at, 2);
        size_t next = at + headerSize;
        if (block.type == 0x74) {
            if (headerSize < 32) return false;
            block.packedSize = Get(archive, at + 7, 4);
            block.unpackedSize = Get(archive, at + 11, 4);
            block.host = static_cast<uint8_t>(archive[at + 15]);
            block.fileCrc = Get(archive, at + 16, 4);
            block.fileTime = Get(archive, at + 20, 4);
            block.version = static_cast<uint8_t>(archive[at + 24]);
            block.method = static_cast<uint8_t>(archive[at + 25]);
            block.attributes = Get(archive, at + 28, 4);
            block.name = archive.substr(at + 32, Get(archive, at + 26, 2));
        }
        // With this flag, data follows the header and its size is at offset 7, the same field as a
        // file block's packed size. A header of 40 bytes at 20 with 100 bytes of data puts the
        // next block at 160.
        if (block.flags & 0x8000) {
            uint32_t dataSize = Get(archive, at + 7, 4);
            if (next + dataSize > archive.size()) return false;
            block.data = archive.substr(next, dataSize);
            next += dataSize;
        }
        blocks->push_back(block);
        at = next;
    }
    return true;
}

void WriteFiles(const std::string& dir, const std::vector<PackFile>& files) {
    for (const PackFile& file : files) {
        fs::path path = fs::path(dir) / file.name;
        fs::create_directories(path.parent_path());
        WriteFile(path.string(), file.bytes);
    }
}

std::string UnarMismatch(const std::string& archive, const std::string& password, const std::vector<PackFile>& files) {
    const std::string dir = MakeTempDir();
    // Without -D unar may put the files into a folder of its own, and the paths compared below
    // would not exist.
    std::vector<std::string> arguments{"-q", "-D", "-f", "-o", dir};
    if (!password.empty()) arguments.insert(arguments.end(), {"-p", password});
    arguments.push_back(archive);
    const CommandResult run = RunCommand(CommandLine("unar", arguments) + " 2>&1");
    std::string problem;
    if (run.status != 0) problem = "unar failed (" + std::to_string(run.status) + "): " + run.output;
    // Stops at the first problem, so the folder is still removed below. Extracted files that are
    // not in the list go unnoticed.
    for (size_t i = 0; problem.empty() && i < files.size(); i++) {
        const std::string path = dir + "/" + files[i].name;
        if (!FileExists(path))
            problem = files[i].name + " was not extracted";
        else if (ReadFile(path) != files[i].bytes)
            problem = files[i].name + " differs";
    }
    fs::remove_all(dir);
    return problem;
}
