// The pack archive class: error texts, opening, the element table, the
// compaction with its temporary names, and a write-then-read round trip.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <zlib.h>

#include <cstring>
#include <set>

#include "RarTestSupport.h"
#include "TestSupport.h"
#include "files/CPackFile.h"

namespace {

uint32_t Get32(const std::string& bytes, size_t at) {
    return static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8 |
           static_cast<uint8_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + 3])) << 24;
}

std::string NewDir() { return MakeTempDir(); }

// An archive at path with these elements, closed (so written out).
void MakeArchive(const std::string& path, const std::vector<std::string>& elements, const char* description = "pack") {
    CPackFile pack;
    ASSERT_EQ(pack.Create(path.c_str(), description), 1) << pack.GetErrorText();
    for (const std::string& e : elements) ASSERT_EQ(pack.AddElement(e.data(), static_cast<uint32_t>(e.size())), 1);
}

std::vector<std::string> ReadAll(CPackFile& pack) {
    std::vector<std::string> out;
    for (int i = 0; i < pack.GetElementCount(); i++) {
        std::string data(pack.GetElement(i)->dwSize, '\0');
        EXPECT_EQ(pack.ReadElement(i, &data[0]), 1) << pack.GetErrorText();
        out.push_back(data);
    }
    return out;
}

TEST(CPackFile, ErrorTexts) {
    const char* texts[] = {"Error occured",
                           "All is ok",
                           "Can't allocate memory",
                           "File not found",
                           "Directory not found",
                           "File already exist",
                           "Can't create file",
                           "Can't open file",
                           "Wrong description",
                           "Wrong version",
                           "Can't compress/decompress , buffer error",
                           "Can't compress/decompress , stream error",
                           "Can't compress/decompress , data corrupted",
                           "Undefined error"};
    CPackFile pack;
    for (int code = 0; code < 14; code++) {
        if (code == PACKERR_OK) continue;
        EXPECT_EQ(pack.SetError(code), 0);
        EXPECT_EQ(pack.GetLastError(), code);
        EXPECT_STREQ(pack.GetErrorText(), texts[code]);
        pack.SetError(code, "detail %d", 7);
        EXPECT_EQ(std::string(pack.GetErrorText()), std::string(texts[code]) + " -> detail 7");
    }
    // zlib's results are translated; anything unknown is undefined.
    struct {
        int zlib, code;
    } translations[] = {{Z_BUF_ERROR, 10}, {Z_MEM_ERROR, 2}, {Z_DATA_ERROR, 12}, {Z_STREAM_ERROR, 11}, {-6, 13}, {99, 13}};
    for (auto t : translations) {
        pack.SetError(t.zlib, "z");
        EXPECT_EQ(pack.GetLastError(), t.code) << t.zlib;
        EXPECT_EQ(std::string(pack.GetErrorText()), std::string(texts[t.code]) + " -> z");
    }
    // Success only records the code; the text stays.
    EXPECT_EQ(pack.SetError(PACKERR_OK, "ignored"), 1);
    EXPECT_EQ(pack.GetLastError(), PACKERR_OK);
    EXPECT_EQ(std::string(pack.GetErrorText()), "Undefined error -> z");
    // The text is shared by every object, and bounded.
    CPackFile other;
    other.SetError(PACKERR_OPEN, "%s", std::string(5000, 'x').c_str());
    EXPECT_EQ(strlen(pack.GetErrorText()), 1023u);
}

TEST(CPackFile, OpenReadsNothingAndCloseWritesNothing) {
    std::string rar = RarFixture().Stored("a.txt", "not a pack archive").Build();
    std::string path = WriteTemp("open.rar", rar);
    CPackFile pack;
    EXPECT_EQ(pack.Open(path.c_str(), 1), 1);
    EXPECT_EQ(pack.GetElementCount(), 0);
    pack.Close();
    EXPECT_EQ(ReadFile(path), rar);

    std::string missing = path + ".missing";
    EXPECT_EQ(pack.Open(missing.c_str(), 1), 0);
    EXPECT_EQ(pack.GetLastError(), PACKERR_OPEN);
    EXPECT_EQ(std::string(pack.GetErrorText()), "Can't open file -> " + missing);
    // A name is put into the text as it is, never read as a format.
    std::string odd = path + "%s%n";
    EXPECT_EQ(pack.Open(odd.c_str(), 1), 0);
    EXPECT_EQ(std::string(pack.GetErrorText()), "Can't open file -> " + odd);
}

TEST(CPackFile, RemoveElement) {
    std::string path = NewDir() + "/remove.pak";
    MakeArchive(path, {"first", "second"});
    CPackFile pack;
    ASSERT_EQ(pack.Load(path.c_str(), "pack"), 1) << pack.GetErrorText();
    EXPECT_EQ(pack.RemoveElement(2), 0);
    EXPECT_EQ(std::string(pack.GetErrorText()), "Undefined error -> CPackFile::RemoveElement(2) -> Behind limit of 2");
    EXPECT_EQ(pack.RemoveElement(-1), 0);
    EXPECT_EQ(pack.RemoveElement(0), 1);
    ASSERT_EQ(pack.GetElementCount(), 1);
    EXPECT_EQ(ReadAll(pack), std::vector<std::string>{"second"});
    EXPECT_EQ(pack.RemoveElement(0), 1);
    EXPECT_EQ(pack.GetElementCount(), 0);
    EXPECT_EQ(pack.GetElement(0), nullptr);
    EXPECT_EQ(pack.RemoveElement(0), 0);
    EXPECT_EQ(std::string(pack.GetErrorText()), "Undefined error -> CPackFile::RemoveElement()");
}

TEST(CPackFile, TableWithoutElementDataLiesAtTheHeaderEnd) {
    std::string path = NewDir() + "/empty.pak";
    MakeArchive(path, {"", ""});
    std::string bytes = ReadFile(path);
    ASSERT_GT(bytes.size(), 268u + 4);
    EXPECT_EQ(Get32(bytes, 0), 268u);
    EXPECT_EQ(Get32(bytes, 4), 0x10000u);
    EXPECT_EQ(Get32(bytes, 264), 2u);
    uint32_t packed = Get32(bytes, bytes.size() - 4);
    EXPECT_EQ(268 + packed + 4, bytes.size());
    // The table is the two records, compressed.
    std::vector<uint8_t> table(2 * sizeof(PACK_ELEMENT));
    uLongf size = static_cast<uLongf>(table.size());
    ASSERT_EQ(uncompress(table.data(), &size, reinterpret_cast<const Bytef*>(bytes.data() + 268), packed), Z_OK);
    EXPECT_EQ(size, table.size());
}

TEST(CPackFile, WriteThenReadBack) {
    std::string dir = NewDir();
    std::string path = dir + "/round.pak";
    std::vector<std::string> elements = {"alpha", "", RandomBytes(100000, 9), "omega"};
    MakeArchive(path, elements, "Velvanor pack");
    CPackFile pack;
    ASSERT_EQ(pack.Load(path.c_str(), "Velvanor pack"), 1) << pack.GetErrorText();
    EXPECT_EQ(ReadAll(pack), elements);
    EXPECT_EQ(pack.GetElement(1)->dwFlags, 0u);
    EXPECT_EQ(pack.GetElement(2)->dwFlags, unsigned(PACKELM_DATA));
    // Adding to a loaded archive keeps what was there.
    ASSERT_EQ(pack.AddElement("added", 5), 1);
    pack.Close();
    ASSERT_EQ(pack.Load(path.c_str(), "Velvanor pack"), 1) << pack.GetErrorText();
    elements.push_back("added");
    EXPECT_EQ(ReadAll(pack), elements);
    pack.Close();

    // Header checks: the description and the version must be the expected ones.
    EXPECT_EQ(pack.Load(path.c_str(), "another pack"), 0);
    EXPECT_EQ(pack.GetLastError(), PACKERR_DESCRIPTION);
    std::string bytes = ReadFile(path);
    bytes[6] = 2;
    std::string wrongVersion = dir + "/version.pak";
    WriteFile(wrongVersion, bytes);
    EXPECT_EQ(pack.Load(wrongVersion.c_str(), "Velvanor pack"), 0);
    EXPECT_EQ(pack.GetLastError(), PACKERR_VERSION);
    EXPECT_EQ(pack.Load((dir + "/none.pak").c_str(), "x"), 0);
    EXPECT_EQ(pack.GetLastError(), PACKERR_NOFILE);
    EXPECT_EQ(pack.Load((dir + "/no/none.pak").c_str(), "x"), 0);
    EXPECT_EQ(pack.GetLastError(), PACKERR_NODIR);
    EXPECT_EQ(pack.Create(path.c_str(), "x"), 0);
    EXPECT_EQ(pack.GetLastError(), PACKERR_EXISTS);
}

TEST(CPackFile, TableIsFoundWhenOlderBytesFollowIt) {
    // The same archive once with a long and once with a short last element:
    // the short one written over the long one leaves the long one's
    // (self-consistent) table behind its own.
    std::string dir = NewDir();
    std::string longer = dir + "/long.pak", shorter = dir + "/short.pak";
    MakeArchive(longer, {"one", "two", RandomBytes(5000, 5)});
    MakeArchive(shorter, {"one", "two", "three"});
    std::string mixed = ReadFile(shorter) + ReadFile(longer).substr(ReadFile(shorter).size());
    WriteFile(shorter, mixed);
    CPackFile pack;
    ASSERT_EQ(pack.Load(shorter.c_str(), "pack"), 1) << pack.GetErrorText();
    EXPECT_EQ(ReadAll(pack), (std::vector<std::string>{"one", "two", "three"}));
}

TEST(CPackFile, DamagedArchivesFailCleanly) {
    std::string dir = NewDir();
    std::string path = dir + "/good.pak";
    MakeArchive(path, {"one", RandomBytes(3000, 6), "three"});
    std::string good = ReadFile(path);
    std::string damaged = dir + "/damaged.pak";
    for (size_t cut = 0; cut < good.size(); cut += 7) {
        WriteFile(damaged, good.substr(0, cut));
        CPackFile pack;
        EXPECT_EQ(pack.Load(damaged.c_str(), "pack"), 0) << cut;
    }
    for (size_t at : {264u, 265u, 267u}) {
        std::string bytes = good;
        bytes[at] = '\xFF';  // an absurd element count
        WriteFile(damaged, bytes);
        CPackFile pack;
        EXPECT_EQ(pack.Load(damaged.c_str(), "pack"), 0) << at;
        EXPECT_EQ(pack.GetLastError(), PACKERR_ZDATA) << at;
    }
}

TEST(CPackFile, CompactionRemovesDeletedElements) {
    std::string path = NewDir() + "/compact.pak";
    std::string big = RandomBytes(20000, 7);
    MakeArchive(path, {"keep one", big, "keep two"});
    size_t before = ReadFile(path).size();
    CPackFile pack;
    ASSERT_EQ(pack.Load(path.c_str(), "pack"), 1);
    ASSERT_EQ(pack.DeleteElement(1), 1);
    pack.Close();
    EXPECT_LT(ReadFile(path).size(), before - 19000);
    ASSERT_EQ(pack.Load(path.c_str(), "pack"), 1) << pack.GetErrorText();
    EXPECT_EQ(ReadAll(pack), (std::vector<std::string>{"keep one", "keep two"}));
    EXPECT_EQ(pack.GetElement(0)->dwOffset, 268u);
    EXPECT_EQ(pack.GetElement(1)->dwOffset, 268u + 8);
}

// Every name the compaction may use, but the one left free, is taken: the
// compaction then can only go through that one.
TEST(CPackFile, CompactionTemporaryNames) {
    struct Case {
        const char* archive;
        const char* pattern;  // "##" stands for the two letters
    } cases[] = {{"pack.dat", "pack.$##"}, {"pack", "pack.$##"}, {"pack.d", "pack.$##"}, {"pack.data", "pack.$##a"}};
    for (const Case& c : cases) {
        std::string dir = NewDir() + "/dir.with.dots";
        ASSERT_EQ(mkdir(dir.c_str(), 0755), 0);
        std::string path = dir + "/" + c.archive;
        MakeArchive(path, {"a", "b"});
        std::string pattern = c.pattern;
        size_t at = pattern.find("##");
        auto nameOf = [&](char x, char y) { return dir + "/" + pattern.substr(0, at) + x + y + pattern.substr(at + 2); };
        for (char x = 'a'; x <= 'y'; x++)
            for (char y = 'a'; y <= 'y'; y++)
                if (x != 'k' || y != 'q') WriteFile(nameOf(x, y), "taken");
        CPackFile pack;
        ASSERT_EQ(pack.Load(path.c_str(), "pack"), 1);
        ASSERT_EQ(pack.DeleteElement(0), 1);
        EXPECT_EQ(pack.RemoveDeletedFiles(), 1) << c.archive << ": " << pack.GetErrorText();
        pack.Close();
        EXPECT_FALSE(FileExists(nameOf('k', 'q'))) << c.archive;
        EXPECT_EQ(ReadFile(nameOf('a', 'a')), "taken");
        ASSERT_EQ(pack.Load(path.c_str(), "pack"), 1);
        EXPECT_EQ(ReadAll(pack), std::vector<std::string>{"b"});
        pack.Close();

        if (strcmp(c.archive, "pack.dat") != 0) continue;
        // With every name taken the compaction fails and the archive stays.
        WriteFile(nameOf('k', 'q'), "taken");
        ASSERT_EQ(pack.Load(path.c_str(), "pack"), 1);
        ASSERT_EQ(pack.DeleteElement(0), 1);
        EXPECT_EQ(pack.RemoveDeletedFiles(), 0);
        EXPECT_EQ(std::string(pack.GetErrorText()), "Undefined error -> CPackFile::RemoveDeletedFiles()");
        EXPECT_EQ(pack.GetElementCount(), 1);
    }
}

TEST(CPackFile, ReadOnlyArchiveCannotChange) {
    std::string path = NewDir() + "/ro.pak";
    MakeArchive(path, {"a"});
    std::string before = ReadFile(path);
    CPackFile pack;
    ASSERT_EQ(pack.OpenForReading(path.c_str()), 1);
    EXPECT_EQ(pack.AddElement("b", 1), 0);
    EXPECT_EQ(pack.DeleteElement(0), 0);
    pack.Close();
    EXPECT_EQ(ReadFile(path), before);
    // A RAR archive opened with Open is not a loaded pack: it is never written.
    std::string rar = WriteTemp("never.rar", RarFixture().Stored("a", "a").Build());
    ASSERT_EQ(pack.Open(rar.c_str(), 1), 1);
    EXPECT_EQ(pack.AddElement("b", 1), 0);
    EXPECT_EQ(std::string(pack.GetErrorText()), "Undefined error -> CPackFile::AddElement() -> No archive loaded");
    pack.Close();
    EXPECT_EQ(ReadFile(rar), RarFixture().Stored("a", "a").Build());
}

}  // namespace
