// The pack archive class: error texts, opening, the element table, the
// compaction with its temporary names, a write-then-read round trip, and
// writers that stop midway or meet another writer.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
// Writers killed midway, file limits, modes and links are POSIX's; the
// Windows build runs the rest (tests/windows/units).
#ifndef _WIN32
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#endif
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>

#include "RarTestSupport.h"
#include "TestSupport.h"
#include "files/CPackFile.h"

namespace {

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

std::vector<std::string> LoadAll(const std::string& path) {
    CPackFile pack;
    if (!pack.Load(path.c_str(), "pack")) return {std::string("load failed: ") + pack.GetErrorText()};
    return ReadAll(pack);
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
    } translations[] = {{Z_BUF_ERROR, 10},    {Z_MEM_ERROR, 2}, {Z_DATA_ERROR, 12},
                        {Z_STREAM_ERROR, 11}, {-6, 13},         {99, 13}};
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
    EXPECT_EQ(GetLe32(bytes, 0), 268u);
    EXPECT_EQ(GetLe32(bytes, 4), 0x10000u);
    EXPECT_EQ(GetLe32(bytes, 264), 2u);
    uint32_t packed = GetLe32(bytes, bytes.size() - 4);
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

#ifndef _WIN32  // folder modes and symbolic links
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
        auto nameOf = [&](char x, char y) {
            return dir + "/" + pattern.substr(0, at) + x + y + pattern.substr(at + 2);
        };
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
        // A link to nowhere at the one free name is taken too: the file is
        // made afresh, never opened through what lies at its name.
        const std::string victim = dir + "/victim";
        ASSERT_EQ(symlink(victim.c_str(), nameOf('k', 'q').c_str()), 0);
        ASSERT_EQ(pack.Load(path.c_str(), "pack"), 1);
        ASSERT_EQ(pack.DeleteElement(0), 1);
        EXPECT_EQ(pack.RemoveDeletedFiles(), 0);
        pack.Close();
        EXPECT_FALSE(FileExists(victim));
        EXPECT_EQ(LoadAll(path), std::vector<std::string>{"b"});
        ASSERT_EQ(remove(nameOf('k', 'q').c_str()), 0);
        // With every name taken the compaction fails and the archive stays.
        WriteFile(nameOf('k', 'q'), "taken");
        ASSERT_EQ(pack.Load(path.c_str(), "pack"), 1);
        ASSERT_EQ(pack.DeleteElement(0), 1);
        EXPECT_EQ(pack.RemoveDeletedFiles(), 0);
        EXPECT_EQ(std::string(pack.GetErrorText()), "Undefined error -> CPackFile::RemoveDeletedFiles()");
        EXPECT_EQ(pack.GetElementCount(), 1);
    }
}

// A compaction keeps the archive's permissions, and a symbolic link to it
// stays one: the file it leads to is replaced, in its own folder.
TEST(CPackFile, CompactionKeepsModeAndLinks) {
    const std::string dir = NewDir();
    ASSERT_EQ(mkdir((dir + "/data").c_str(), 0755), 0);
    ASSERT_EQ(mkdir((dir + "/links").c_str(), 0755), 0);
    const std::string real = dir + "/data/real.pak", link = dir + "/links/link.pak";
    MakeArchive(real, {"a", "b"});
    ASSERT_EQ(chmod(real.c_str(), 0600), 0);
    ASSERT_EQ(symlink("../data/real.pak", link.c_str()), 0);
    CPackFile pack;
    ASSERT_EQ(pack.Load(link.c_str(), "pack"), 1);
    ASSERT_EQ(pack.DeleteElement(0), 1);
    pack.Close();
    struct stat info;
    ASSERT_EQ(lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
    ASSERT_EQ(stat(real.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(LoadAll(real), std::vector<std::string>{"b"});
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir + "/links"), {}), 1);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir + "/data"), {}), 1);
}

#endif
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

// ---------------------------------------------------------------------------
// Writers that stop midway, and two writers

const std::vector<std::string> kOldSet = {"one", "two", "three"};

#ifndef _WIN32  // writers killed midway, in child processes
// Runs body in a child process and returns its wait status.
int InChild(const std::function<void()>& body) {
    pid_t child = fork();
    if (child == 0) {
        body();
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

int g_nKillAtStep = 0;
std::vector<std::string>* g_pSteps = nullptr;

void CountStep(const char* step) {
    if (g_pSteps) g_pSteps->push_back(step);
    if (--g_nKillAtStep == 0) raise(SIGKILL);
}

struct Change {
    const char* name;
    std::function<void(CPackFile&)> apply;
    std::vector<std::string> newSet;
};

std::vector<Change> Changes() {
    std::string big = RandomBytes(5000, 3);
    return {
        {"two adds",
         [=](CPackFile& p) { p.AddElement("four", 4), p.AddElement(big.data(), 5000); },
         {"one", "two", "three", "four", big}},
        {"an empty add", [](CPackFile& p) { p.AddElement("", 0); }, {"one", "two", "three", ""}},
        // As many records as before: the old table must not be taken for the new one.
        {"remove then add",
         [](CPackFile& p) { p.RemoveElement(0), p.AddElement("four", 4); },
         {"two", "three", "four"}},
        // The compaction at Close writes a new file, header and all.
        {"delete then add",
         [](CPackFile& p) { p.DeleteElement(1), p.AddElement("four", 4); },
         {"one", "three", "four"}},
    };
}

// A writer killed after any of its steps leaves the old set until the
// archive's header is written (or a compacted file replaces the archive, or
// an old table with as many records is wiped), and the new set from then on.
TEST(CPackFileWriter, KilledAfterAnyStepLeavesOldOrNewSet) {
    for (const Change& change : Changes()) {
        std::string dir = NewDir();
        std::string path = dir + "/a.pak";
        MakeArchive(path, kOldSet);
        std::string original = ReadFile(path);
        std::vector<std::string> steps;
        {
            g_pSteps = &steps;
            g_nKillAtStep = 0;
            g_pfnPackWriteStep = CountStep;
            CPackFile pack;
            ASSERT_EQ(pack.Load(path.c_str(), "pack"), 1);
            change.apply(pack);
            pack.Close();
            g_pfnPackWriteStep = nullptr;
            g_pSteps = nullptr;
        }
        EXPECT_EQ(LoadAll(path), change.newSet) << change.name;
        ASSERT_NE(std::find(steps.begin(), steps.end(), "header"), steps.end()) << change.name;
        bool switched = false;
        for (size_t k = 1; k <= steps.size(); k++) {
            WriteFile(path, original);
            int status = InChild([&] {
                g_nKillAtStep = static_cast<int>(k);
                g_pfnPackWriteStep = CountStep;
                CPackFile pack;
                if (!pack.Load(path.c_str(), "pack")) _exit(2);
                change.apply(pack);
                pack.Close();
            });
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << change.name << " " << k;
            std::vector<std::string> loaded = LoadAll(path);
            if (!switched && loaded == change.newSet) {
                switched = true;
                const std::set<std::string> switches = {"header", "archive replaced", "old table"};
                EXPECT_EQ(switches.count(steps[k - 1]), 1u) << change.name << ": " << steps[k - 1];
            }
            EXPECT_EQ(loaded, switched ? change.newSet : kOldSet)
                << change.name << ", killed after step " << k << " (" << steps[k - 1] << ")";
        }
    }
}

// Killed at whatever moment (the file has just grown, so most likely amid
// the adds of a session), a writer that adds four elements at a time, as
// they come, leaves the sessions it had closed, in order.
TEST(CPackFileWriter, KilledAtAnyMomentLeavesWholeSets) {
    std::string path = NewDir() + "/kill.pak";
    MakeArchive(path, {});
    auto element = [](int i) { return RandomBytes(3000 + i, static_cast<uint32_t>(i)); };
    pid_t child = fork();
    if (child == 0) {
        for (int i = 0; i < 100000; i += 4) {
            CPackFile pack;
            if (!pack.Load(path.c_str(), "pack")) _exit(2);
            for (int j = i; j < i + 4; j++) {
                std::string data = element(j);
                pack.AddElement(data.data(), static_cast<uint32_t>(data.size()));
                usleep(1000);
            }
        }
        _exit(0);
    }
    struct stat info = {};
    for (int wait = 0; wait < 100000 && (stat(path.c_str(), &info) != 0 || info.st_size < 200000); wait++) usleep(100);
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the writer stopped by itself";
    std::vector<std::string> loaded = LoadAll(path);
    ASSERT_GE(loaded.size(), 4u) << loaded[0];
    EXPECT_EQ(loaded.size() % 4, 0u);
    for (size_t i = 0; i < loaded.size(); i++) ASSERT_EQ(loaded[i], element(static_cast<int>(i))) << i;
}

// A file-size limit stops the writer at any byte: the add or the Close
// fails, and the archive keeps the old set until everything fits.
TEST(CPackFileWriter, FileSizeLimitKeepsTheOldSet) {
    std::string path = NewDir() + "/limit.pak";
    MakeArchive(path, kOldSet);
    std::string original = ReadFile(path);
    std::string big = RandomBytes(5000, 4);
    std::vector<std::string> newSet = kOldSet;
    newSet.push_back(big);
    {
        CPackFile pack;
        ASSERT_EQ(pack.Load(path.c_str(), "pack"), 1);
        pack.AddElement(big.data(), 5000);
    }
    size_t full = ReadFile(path).size();
    std::vector<size_t> limits = {full - 1, full};
    for (size_t limit = original.size(); limit < full; limit += 61) limits.push_back(limit);
    for (size_t limit : limits) {
        WriteFile(path, original);
        int status = InChild([&] {
            signal(SIGXFSZ, SIG_IGN);
            rlimit size = {limit, limit};
            setrlimit(RLIMIT_FSIZE, &size);
            CPackFile pack;
            if (!pack.Load(path.c_str(), "pack")) _exit(2);
            if (!pack.AddElement(big.data(), 5000))
                _exit(std::string(pack.GetErrorText()) == "Undefined error -> CPackFile::AddElement() -> Can't write"
                          ? 3
                          : 4);
        });
        // The new data goes right after the old table, at the old end of the file.
        ASSERT_TRUE(WIFEXITED(status)) << limit;
        EXPECT_EQ(WEXITSTATUS(status), limit < original.size() + 5000 ? 3 : 0) << limit;
        EXPECT_EQ(LoadAll(path), limit >= full ? newSet : kOldSet) << limit;
    }
}

const char* g_pszKillStep = nullptr;

void KillAtStep(const char* step) {
    if (strcmp(step, g_pszKillStep) == 0) raise(SIGKILL);
}

// Compactions killed before and after their file got its header leave it
// beside the archive; the next compaction removes it, but not a file a
// compaction still writes (it holds a lock on it) nor one of another kind.
TEST(CPackFileWriter, CompactionRemovesWhatKilledCompactionsLeft) {
    const std::string dir = NewDir(), path = dir + "/a.pak";
    MakeArchive(path, kOldSet);
    WriteFile(dir + "/a.$xx", "mine");
    WriteFile(dir + "/a.$yy", std::string(1000, '\0'));
    int held = open((dir + "/a.$yy").c_str(), O_RDONLY);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    auto names = [&] {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(dir)) found.push_back(entry.path().filename());
        std::sort(found.begin(), found.end());
        return found;
    };
    // The second compaction removes what the first left.
    for (const char* step : {"element table", "header"}) {
        int status = InChild([&] {
            g_pszKillStep = step;
            g_pfnPackWriteStep = KillAtStep;
            CPackFile pack;
            if (!pack.Load(path.c_str(), "pack")) _exit(2);
            pack.DeleteElement(0);
            pack.Close();
        });
        ASSERT_TRUE(WIFSIGNALED(status)) << step;
        ASSERT_EQ(names().size(), 4u) << step;
    }
    EXPECT_EQ(LoadAll(path), kOldSet);
    CPackFile pack;
    ASSERT_EQ(pack.Load(path.c_str(), "pack"), 1);
    ASSERT_EQ(pack.DeleteElement(0), 1);
    pack.Close();
    close(held);
    EXPECT_EQ(names(), (std::vector<std::string>{"a.$xx", "a.$yy", "a.pak"}));
    EXPECT_EQ(LoadAll(path), (std::vector<std::string>{"two", "three"}));
}

// A writer that opened the archive just before a compaction replaced it
// holds the old file, whose lock is free once that compaction ended: it is
// not the archive any more, and the writer may not change it.
#endif
std::string g_ComPath;
bool g_bCompactOnce = false;

void CompactOnOpen(const char* step) {
    if (strcmp(step, "opened") != 0 || !g_bCompactOnce) return;
    g_bCompactOnce = false;
    CPackFile first;
    if (first.Load(g_ComPath.c_str(), "pack")) first.DeleteElement(0);
}

TEST(CPackFileWriter, AFileReplacedBeforeItsLockIsNotTheArchive) {
    g_ComPath = NewDir() + "/replaced.pak";
    MakeArchive(g_ComPath, kOldSet);
    g_bCompactOnce = true;
    g_pfnPackWriteStep = CompactOnOpen;
    CPackFile late;
    ASSERT_EQ(late.Load(g_ComPath.c_str(), "pack"), 1);
    g_pfnPackWriteStep = nullptr;
    ASSERT_FALSE(g_bCompactOnce);
    EXPECT_EQ(late.AddElement("four", 4), 0);
    EXPECT_EQ(std::string(late.GetErrorText()),
              "Undefined error -> CPackFile::AddElement() -> Archive is in use by another writer");
    late.Close();
    EXPECT_EQ(LoadAll(g_ComPath), (std::vector<std::string>{"two", "three"}));
}

// One writer at a time: a second one may read the archive as last written
// but cannot change it, and says why; nothing is lost.
TEST(CPackFileWriter, SecondWriterIsRefused) {
    std::string path = NewDir() + "/two.pak";
    MakeArchive(path, kOldSet);
    CPackFile first, second;
    ASSERT_EQ(first.Load(path.c_str(), "pack"), 1);
    ASSERT_EQ(first.AddElement("four", 4), 1);
    ASSERT_EQ(second.Load(path.c_str(), "pack"), 1) << second.GetErrorText();
    EXPECT_EQ(ReadAll(second), kOldSet);
    EXPECT_EQ(second.AddElement("five", 4), 0);
    EXPECT_EQ(std::string(second.GetErrorText()),
              "Undefined error -> CPackFile::AddElement() -> Archive is in use by another writer");
    EXPECT_EQ(second.DeleteElement(0), 0);
    EXPECT_EQ(std::string(second.GetErrorText()),
              "Undefined error -> CPackFile::DeleteElement() -> Archive is in use by another writer");
#ifndef _WIN32
    // A reader in another process sees the last complete set meanwhile.
    EXPECT_EQ(WEXITSTATUS(InChild([&] { _exit(LoadAll(path) == kOldSet ? 0 : 1); })), 0);
#endif
    first.Close();
    // The refused writer's view is old: it stays refused after the first closes.
    EXPECT_EQ(second.AddElement("five", 4), 0);
    second.Close();
    std::vector<std::string> newSet = kOldSet;
    newSet.push_back("four");
    EXPECT_EQ(LoadAll(path), newSet);

    // A compaction hands the lock on to the file that replaces the archive.
    ASSERT_EQ(first.Load(path.c_str(), "pack"), 1);
    ASSERT_EQ(first.DeleteElement(0), 1);
    ASSERT_EQ(first.RemoveDeletedFiles(), 1) << first.GetErrorText();
    ASSERT_EQ(second.Load(path.c_str(), "pack"), 1);
    EXPECT_EQ(second.AddElement("five", 4), 0);
    second.Close();
    first.Close();
    ASSERT_EQ(second.Load(path.c_str(), "pack"), 1);
    EXPECT_EQ(second.AddElement("five", 4), 1) << second.GetErrorText();
    second.Close();
    EXPECT_EQ(LoadAll(path), (std::vector<std::string>{"two", "three", "four", "five"}));
}

}  // namespace
