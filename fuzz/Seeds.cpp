// Writes the seed inputs of the archive, conversion and round-trip targets:
//   fuzz_seeds OUTDIR [CORPUSDIR]
// OUTDIR/rar_extract, OUTDIR/rar_unpack, OUTDIR/convert and OUTDIR/velvpack
// get archives and packed streams made with the tests' RAR emitter, the
// archives and the packed members of the corpus's rar folder, conversions
// between the layouts the loaders produce and the OpenGL ones and between
// rarer ones, and members for the writer in each of its modes. OUTDIR/bmp
// gets the pictures no fixture has, OUTDIR/large small files that declare
// pictures of megabytes.
#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "RarTestSupport.h"
#include "files/rar/Rar_Format.h"
#include "system/Sys_Bytes.h"

namespace {

const char kPassword[] = "velvfuzz";

std::string g_out;

void Write(const std::string& target, const std::string& name, const std::string& bytes) {
    std::string dir = g_out + "/" + target;
    mkdir(dir.c_str(), 0777);
    std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
}

std::string Le(uint32_t value, int bytes) {
    std::string out;
    for (int i = 0; i < bytes; i++) out += static_cast<char>(value >> (8 * i));
    return out;
}

// ---------------------------------------------------------------------------
// Extraction: option byte, optional password, archive

void ExtractSeeds(const std::string& name, const std::string& archive, const std::string& password = "") {
    std::string secret = password.empty() ? "" : static_cast<char>(password.size()) + password;
    char option = password.empty() ? 0 : 2;
    Write("rar_extract", name, option + secret + archive);
    Write("rar_extract", name + ".scrambled", static_cast<char>(option | 1) + secret + archive);
    Write("rar_extract", name + ".by-place", static_cast<char>(option | 4) + secret + archive);
}

// ---------------------------------------------------------------------------
// Unpacking: 9-byte head, packed bytes

void UnpackSeed(const std::string& name, const std::string& packed, uint32_t size, const std::string& second = "",
                uint32_t secondSize = 0, uint8_t options = 0) {
    if (!second.empty()) options |= 1;
    std::string head = static_cast<char>(options) + Le(size, 3) + Le(secondSize, 3) + Le(packed.size(), 2);
    Write("rar_unpack", name, head + packed + second);
}

CodedMember EveryCopyKind() {
    CodedMember m;
    m.Lit("abcdefgh-0123456789-").Match(12, 20).Short(3).Match(40, 1).Old(2, 9).Repeat().Lit("tail");
    m.Old(4, 5).Match(258, 7).Match(30, 0x2100).Match(20, 0x41000);
    return m;
}

CodedMember WindowWrap() {
    CodedMember m;
    m.Lit(RandomBytes(20000, 3));
    while (m.data.size() < 1100000) m.Match(259, 15000 + static_cast<uint32_t>(m.data.size() % 5000));
    return m;
}

void EmitterSeeds() {
    CodedMember every = EveryCopyKind();
    std::string mixed = RarFixture()
                            .Stored("plain.txt", "stored bytes\n")
                            .Packed("pics\\coded.bin", every.Data(), every.Packed())
                            .Build();
    ExtractSeeds("mixed.rar", mixed);
    UnpackSeed("every-copy", every.Packed(), static_cast<uint32_t>(every.Data().size()));

    SolidMembers members = MakeSolidMembers();
    CodedMember &first = members.first, &second = members.second, &third = members.third;
    ExtractSeeds("solid.rar", RarFixture()
                                  .Solid()
                                  .Packed("1.bin", first.Data(), first.Packed())
                                  .Packed("2.bin", second.Data(), second.Packed(), RAR_FILE_SOLID)
                                  .Packed("3.bin", third.Data(), third.Packed(), RAR_FILE_SOLID)
                                  .Build());
    UnpackSeed("solid-pair", first.Packed(), static_cast<uint32_t>(first.Data().size()), second.Packed(),
               static_cast<uint32_t>(second.Data().size()), 2);

    // Encrypted: a stored member whose size is not a multiple of 16, a coded one.
    FixtureMember odd{"odd.txt", "21 bytes, not 16 or 32"};
    odd.encrypt = true;
    FixtureMember coded{"coded.bin", every.Data(), every.Packed()};
    coded.encrypt = true;
    ExtractSeeds("encrypted.rar", RarFixture().Password(kPassword).Add(odd).Add(coded).Build(), kPassword);
    UnpackSeed("encrypted", every.Packed(), static_cast<uint32_t>(every.Data().size()), "", 0, 8);

    // Audio mode with four channels, then back to LZ.
    Rar20Emitter audio;
    audio.AudioTables(4);
    for (int i = 0; i < 300; i++) audio.AudioSymbol(static_cast<uint8_t>(i * 37));
    audio.SwitchTables();
    audio.Literals("after audio");
    std::string audioPacked = audio.Finish();
    UnpackSeed("audio", audioPacked, 311);
    // The check value is not known without decoding: the extraction fails
    // at the end, after the whole decoder has run.
    ExtractSeeds("audio.rar", RarFixture().Packed("a.wav", std::string(311, '\0'), audioPacked).Build());

    CodedMember wrap = WindowWrap();
    ExtractSeeds("wrap.rar", RarFixture().Packed("long.bin", wrap.Data(), wrap.Packed()).Build());
    UnpackSeed("wrap", wrap.Packed(), static_cast<uint32_t>(wrap.Data().size()));

    Rar20Emitter tablesOnly;
    tablesOnly.Tables();
    ExtractSeeds("empty.rar",
                 RarFixture().Stored("stored.txt", "").Packed("coded.bin", "", tablesOnly.Finish()).Build());
}

// ---------------------------------------------------------------------------
// The corpus's archives, and the packed data of their compressed members

const uint8_t* At(const std::string& s, size_t at) { return reinterpret_cast<const uint8_t*>(s.data()) + at; }

void PackedMembers(const std::string& name, const std::string& archive) {
    if (archive.size() < 20 || archive.compare(0, 4, "Rar!") != 0) return;
    size_t at = RAR_MARKER_SIZE + SYS_GetWord(At(archive, 12));
    for (int n = 0; at + RAR_FILE_HEADER <= archive.size(); n++) {
        uint32_t flags = SYS_GetWord(At(archive, at + 3)), headSize = SYS_GetWord(At(archive, at + 5));
        uint32_t dataSize = (flags & RAR_BLOCK_LONG) ? SYS_GetLong(At(archive, at + 7)) : 0;
        if (headSize < 7) return;
        if (*At(archive, at + 2) == RAR_BLOCK_FILE && *At(archive, at + 25) != RAR_METHOD_STORED &&
            !(flags & RAR_FILE_ENCRYPTED) && at + headSize + dataSize <= archive.size())
            UnpackSeed(name + "." + std::to_string(n), archive.substr(at + headSize, dataSize),
                       SYS_GetLong(At(archive, at + 11)));
        at += headSize + dataSize;
    }
}

void CorpusSeeds(const std::string& corpus) {
    std::string dir = corpus + "/rar";
    DIR* folder = opendir(dir.c_str());
    if (!folder) return;
    while (dirent* entry = readdir(folder)) {
        std::string name = entry->d_name;
        if (name.size() < 4 || name.compare(name.size() - 4, 4, ".rar") != 0) continue;
        std::ifstream in(dir + "/" + name, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        ExtractSeeds(name, bytes.str(), name.find("psw") != std::string::npos ? "password" : "");
        PackedMembers(name, bytes.str());
    }
    closedir(folder);
}

// ---------------------------------------------------------------------------
// Conversion: 36-byte head, palette, pixels, alpha

std::string Masks(uint32_t r, uint32_t g, uint32_t b, uint32_t a) { return Le(r, 4) + Le(g, 4) + Le(b, 4) + Le(a, 4); }

void ConvertSeed(const std::string& name, int depthCode, uint8_t flags, uint8_t destBpp, const std::string& from,
                 const std::string& to) {
    std::string head = static_cast<char>(depthCode | flags) + std::string(1, static_cast<char>(destBpp)) + from + to +
                       static_cast<char>(13) + static_cast<char>(7);
    Write("convert", name, head + RandomBytes(768 + 13 * 7 * 4 + 13 * 7, 9));
}

void ConvertSeeds() {
    const std::string rgb = Masks(0x0000FF, 0x00FF00, 0xFF0000, 0), bgr = Masks(0xFF0000, 0x00FF00, 0x0000FF, 0);
    const std::string bgra = Masks(0xFF0000, 0x00FF00, 0x0000FF, 0xFF000000), none = Masks(0, 0, 0, 0);
    ConvertSeed("rgb-copy", 2, 0, 24, rgb, rgb);
    ConvertSeed("bgr-to-rgb", 2, 0xC0, 24, bgr, rgb);
    ConvertSeed("bgr-to-rgb32", 2, 0x10, 32, bgr, rgb);
    ConvertSeed("palette-to-rgb32", 0, 0x08, 32, none, rgb);
    ConvertSeed("grey-alpha-to-rgb", 0, 0x0C, 24, none, rgb);
    ConvertSeed("555-to-rgb", 1, 0x40, 24, Masks(0x7C00, 0x03E0, 0x001F, 0), rgb);
    ConvertSeed("bgra-to-rgba", 3, 0x20, 32, bgra, Masks(0x0000FF, 0x00FF00, 0xFF0000, 0xFF000000));
    ConvertSeed("tga24-to-rgb32", 2, 0x14, 32, bgra, rgb);
    ConvertSeed("rgb-to-565", 2, 0, 16, rgb, Masks(0xF800, 0x07E0, 0x001F, 0));
    ConvertSeed("to-8-bits", 2, 0, 8, rgb, none);
    // Layouts no loader gives: 16-bit destinations, byte channels in 16
    // bits, alpha added or dropped.
    const std::string rgb565 = Masks(0xF800, 0x07E0, 0x001F, 0), bytes16 = Masks(0x00FF, 0xFF00, 0, 0);
    const std::string rgba = Masks(0x0000FF, 0x00FF00, 0xFF0000, 0xFF000000);
    ConvertSeed("palette-to-565", 0, 0x08, 16, none, rgb565);
    ConvertSeed("565-to-555", 1, 0, 16, rgb565, Masks(0x7C00, 0x03E0, 0x001F, 0));
    ConvertSeed("bgra-to-565", 3, 0, 16, bgra, rgb565);
    ConvertSeed("bytes16-swapped", 1, 0, 16, bytes16, Masks(0xFF00, 0x00FF, 0, 0));
    ConvertSeed("bytes16-to-rgb", 1, 0, 24, bytes16, rgb);
    ConvertSeed("bytes16-to-rgba", 1, 0, 32, bytes16, rgba);
    ConvertSeed("rgb-to-bytes16", 2, 0, 16, rgb, bytes16);
    ConvertSeed("bgra-to-bytes16", 3, 0, 16, bgra, bytes16);
    ConvertSeed("rgb-to-abgr", 2, 0, 32, rgb, Masks(0xFF000000, 0xFF0000, 0xFF00, 0xFF));
    ConvertSeed("bgra-to-rgb0", 3, 0, 32, bgra, rgb);
    ConvertSeed("rgba-to-rgb", 3, 0, 24, rgba, rgb);
    ConvertSeed("bgr-to-rgba", 2, 0, 32, bgr, rgba);
    ConvertSeed("rgb-to-rgba", 2, 0, 32, rgb, rgba);
}

// ---------------------------------------------------------------------------
// Pictures

// An 8-bit BMP whose data is 4-bit run-length coded (compression 2), which
// the loader decodes as such: runs, literal indices of even and odd counts,
// a delta, line ends and the bitmap's end.
void PictureSeeds() {
    const int width = 16, height = 4, colours = 16;
    std::string palette;
    for (int i = 0; i < colours; i++) palette += Le(i * 0x111111u, 4);
    const std::string line = std::string("\x05\x12", 2) + std::string("\x00\x04\x34\x56", 4) +
                             std::string("\x00\x05\x67\x89\xA0\x00", 6) + std::string("\x00\x00", 2);
    std::string body = line + std::string("\x00\x02\x03\x01", 4);
    for (int y = 2; y < height; y++) body += line;
    body += std::string("\x00\x01", 2);
    const std::string info = Le(40, 4) + Le(width, 4) + Le(height, 4) + Le(1, 2) + Le(8, 2) + Le(2, 4) +
                             Le(static_cast<uint32_t>(body.size()), 4) + Le(2835, 4) + Le(2835, 4) + Le(colours, 4) +
                             Le(0, 4);
    const uint32_t offset = static_cast<uint32_t>(14 + info.size() + palette.size());
    Write("bmp", "rle4-codes",
          "BM" + Le(offset + static_cast<uint32_t>(body.size()), 4) + Le(0, 4) + Le(offset, 4) + info + palette + body);

    // PCX and TGA pictures of 4 to 8 MB from a few bytes of runs: the
    // loaders fill the rest.
    auto pcx = [](int width, int height, int planes, const std::string& body) {
        std::string header = std::string("\x0A\x05\x01\x08", 4) + Le(0, 4) + Le(width - 1, 2) + Le(height - 1, 2);
        header.resize(65, '\0');
        header += static_cast<char>(planes) + Le(width, 2);
        header.resize(128, '\0');
        return header + body;
    };
    auto tga = [](int width, int height, int depth, int type, const std::string& body) {
        return std::string(2, '\0') + static_cast<char>(type) + std::string(9, '\0') + Le(width, 2) + Le(height, 2) +
               static_cast<char>(depth) + '\x20' + body;
    };
    Write("large", "pcx-2048x2048-rle",
          pcx(2048, 2048, 1, std::string("\xFF\x07\x01\x02\x03\x0C", 6) + std::string(768, '\0')));
    Write("large", "pcx-1200x1200x3-rle", pcx(1200, 1200, 3, "\xFF\x09\xC5\x04\x05"));
    Write("large", "tga-1500x1500x24-rle",
          tga(1500, 1500, 24, 10, "\xFF\x01\x02\x03\x02\x09\x09\x09\x08\x08\x08\x07\x07\x07"));
    Write("large", "tga-2000x1000x32", tga(2000, 1000, 32, 2, RandomBytes(64, 3)));
}

// ---------------------------------------------------------------------------
// Round trips: two option bytes, then members of a 16-bit length each

// A few kilobytes: larger members reach no more of the writer, and every
// mutation of them costs as much as the writer takes to pack them.
void RoundTripSeeds() {
    std::string text;
    for (int i = 0; i < 50; i++) text += "line " + std::to_string(i * 7 % 13) + " of some text\n";
    std::string sound;
    for (int i = 0; i < 1500; i++) sound += static_cast<char>(128 + (i % 40 < 20 ? i % 40 : 40 - i % 40) * 3);
    const std::string random = RandomBytes(800, 5);
    const std::string members = Le(text.size(), 2) + text + Le(random.size(), 2) + random + Le(0, 2) + sound;
    struct Mode {
        const char* name;
        uint8_t options, channels;
    };
    const Mode modes[] = {{"stored", 0, 0},         {"fast", 1, 0},
                          {"best", 5, 0},           {"solid", 3 | 16, 0},
                          {"encrypted", 2 | 32, 0}, {"scrambled", 4 | 64, 0},
                          {"multimedia", 3 | 8, 2}, {"everything", 5 | 8 | 16 | 32 | 64, 0}};
    for (const Mode& mode : modes)
        Write("velvpack", mode.name,
              std::string{static_cast<char>(mode.options), static_cast<char>(mode.channels)} + members);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: fuzz_seeds OUTDIR [CORPUSDIR]\n");
        return 2;
    }
    g_out = argv[1];
    mkdir(g_out.c_str(), 0777);
    EmitterSeeds();
    if (argc > 2) CorpusSeeds(argv[2]);
    ConvertSeeds();
    PictureSeeds();
    RoundTripSeeds();
    return 0;
}
