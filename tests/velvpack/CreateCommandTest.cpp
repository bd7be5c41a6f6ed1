// velvpack create as users run it: options, member names, the pack password
// setting, and a clear message and status for every mistake.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "PackTestSupport.h"
#include "TestSupport.h"
#include "files/PackPassword.h"

namespace fs = std::filesystem;

namespace {

class CreateCommand : public testing::Test {
protected:
    void SetUp() override {
        m_dir = MakeTempDir();
        WriteFiles(m_dir, {{"f", TextBytes(3000, 1)},
                           {"src/a.txt", "alpha\n"},
                           {"src/sub/b.txt", "beta\n"},
                           {"case/x", "1"},
                           {"case/X", "2"},
                           {"loop/a/f", "3"},
                           {"api/assets/api.js", "slash"},
                           {"api_assets/api.js", "underscore"}});
        fs::create_directory_symlink("..", m_dir + "/loop/a/up");
        fs::create_symlink("nowhere", m_dir + "/dangling");
        fs::create_directories(m_dir + "/special");
        mkfifo((m_dir + "/special/fifo").c_str(), 0600);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Runs velvpack create with the arguments (shell words) in the test folder.
    int Create(const std::string& args, std::string* output, const std::string& env = "") {
        const CommandResult run = RunCommand("cd " + ShellQuote(m_dir) + " && " + env + " " +
                                             ShellQuote(VELVPACK_PROGRAM) + " create " + args + " 2>&1");
        *output = run.output;
        return run.status;
    }
    // Runs velvpack with the arguments in the test folder, standard error joined to the output.
    CommandResult Velvpack(const std::vector<std::string>& args) {
        return RunCommand("cd " + ShellQuote(m_dir) + " && " + CommandLine(VELVPACK_PROGRAM, args) + " 2>&1");
    }
    std::vector<std::string> Names(const std::string& archive) {
        std::vector<RarBlock> blocks;
        EXPECT_TRUE(WalkArchive(ReadFile(m_dir + "/" + archive), &blocks));
        std::vector<std::string> names;
        for (const RarBlock& block : blocks)
            if (block.type == 0x74) names.push_back(block.name);
        return names;
    }

    std::string m_dir;
};

// The members of "src": its folders are members too, after the files.
const std::vector<std::string> kSrcNames = {"src\\a.txt", "src\\sub\\b.txt", "src", "src\\sub"};

struct MistakeCase {
    const char* args;
    int status;
    const char* message;
};

const MistakeCase kMistakes[] = {
    {"", 2, "give the archive and at least one file"},
    {"a.rar", 2, "give the archive and at least one file"},
    {"-m6 a.rar f", 2, "unknown option '-m6'"},
    {"-mm5 a.rar f", 2, "unknown option '-mm5'"},
    {"-x a.rar f", 2, "unknown option '-x'"},
    {"a.rar f -p", 2, "-p needs a password"},
    {"-p '' a.rar f", 2, "the password is empty"},
    {"-p x -P a.rar f", 2, "give one password, with -p or -P"},
    {"-m0 -mm a.rar f", 2, "-mm needs a method of -m1 to -m5"},
    {"a.rar f -C", 2, "-C needs a folder"},
    {"a.rar src/../f", 1, "'src/../f' is outside the folder of the archive's names (it has a '..' part)"},
    {"a.rar f ./f", 1, "the member name 'f' is in the archive twice"},
    {"f/a.rar src", 1, "cannot create 'f/a.rar': Not a directory"},
    {"a.rar missing", 1, "nothing left to pack; no archive written"},
    {"-C nowhere a.rar f", 1, "cannot open 'nowhere/f': No such file or directory; skipped"},
};

TEST_F(CreateCommand, MistakesGetAMessageAndAStatus) {
    for (const MistakeCase& c : kMistakes) {
        SCOPED_TRACE(c.args);
        std::string output;
        EXPECT_EQ(Create(c.args, &output), c.status);
        EXPECT_NE(output.find(std::string("velvpack create: ") + c.message), std::string::npos) << output;
        EXPECT_EQ(output.find("usage:") != std::string::npos, c.status == 2) << output;
        EXPECT_FALSE(FileExists(m_dir + "/a.rar"));
    }
}

// What cannot be read is left out with a message, as tar does: the rest is
// packed and the status is 1.
TEST_F(CreateCommand, WhatCannotBeReadIsSkipped) {
    struct Case {
        const char* args;
        int status;
        const char* message;  // "" none
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"a.rar f special",
         1,
         "'special/fifo' is neither a file, a folder nor a symbolic link; skipped",
         {"f", "special"}},
        {"a.rar f missing", 1, "cannot open 'missing': No such file or directory; skipped", {"f"}},
        // Links are stored as links, on the command line too, unless -L.
        {"a.rar loop", 0, "", {"loop\\a\\f", "loop\\a\\up", "loop", "loop\\a"}},
        {"a.rar dangling", 0, "", {"dangling"}},
        {"-L a.rar loop",
         1,
         "'loop/a/up' leads back into a folder it is in; skipped",
         {"loop\\a\\f", "loop", "loop\\a"}},
        {"-L a.rar f dangling", 1, "'dangling' is a symbolic link that points to nothing; skipped", {"f"}},
        {"--dos a.rar f dangling src",
         1,
         "'dangling' is a symbolic link that points to nothing; skipped",
         {"f", "src\\a.txt", "src\\sub\\b.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        fs::remove(m_dir + "/a.rar");
        std::string output;
        EXPECT_EQ(Create(c.args, &output), c.status) << output;
        if (c.status) {
            EXPECT_NE(output.find(std::string("velvpack create: ") + c.message), std::string::npos) << output;
            EXPECT_NE(output.find("velvpack create: 1 input skipped, the archive holds the rest"), std::string::npos)
                << output;
        } else {
            EXPECT_EQ(output, "");
        }
        EXPECT_EQ(Names("a.rar"), c.names);
    }
}

// A file or folder the user may not read is skipped the same way. Root
// reads everything, so as root the run drops to the user nobody.
TEST_F(CreateCommand, UnreadableInputsAreSkipped) {
    WriteFile(m_dir + "/secret", "no");
    fs::create_directories(m_dir + "/closed/inside");
    fs::create_directories(m_dir + "/out");
    ASSERT_EQ(chmod((m_dir + "/secret").c_str(), 0), 0);
    ASSERT_EQ(chmod((m_dir + "/closed").c_str(), 0), 0);
    ASSERT_EQ(chmod(m_dir.c_str(), 0755), 0);
    ASSERT_EQ(chmod((m_dir + "/out").c_str(), 0777), 0);
    const std::string as = geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    const CommandResult run =
        RunCommand("cd " + ShellQuote(m_dir) + " && " + as +
                   CommandLine(VELVPACK_PROGRAM, {"create", "out/a.rar", "f", "secret", "closed"}) + " 2>&1");
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("velvpack create: cannot open 'secret': Permission denied; skipped"), std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("velvpack create: cannot read the folder 'closed': Permission denied; skipped"),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("velvpack create: 2 inputs skipped"), std::string::npos) << run.output;
    EXPECT_EQ(Names("out/a.rar"), (std::vector<std::string>{"f"}));
    chmod((m_dir + "/closed").c_str(), 0755);
}

// Names that only the show's rule takes for one (letter case, '_' against
// the slashes) are packed with a warning naming both, and extract takes the
// exact name before the rule.
TEST_F(CreateCommand, NamesTheShowCannotTellApart) {
    std::string output;
    ASSERT_EQ(Create("a.rar case api api_assets", &output), 0) << output;
    for (const char* pair : {"'case/X' and 'case/x'", "'api/assets/api.js' and 'api_assets/api.js'"})
        EXPECT_NE(output.find(std::string("velvpack create: ") + pair + " are one name to the show"), std::string::npos)
            << output;
    const struct {
        const char* name;
        const char* bytes;
    } cases[] = {
        {"case/x", "1"},
        {"case/X", "2"},
        {"CASE\\x", "2"},  // by the rule: the first in the archive
        {"api_assets/api.js", "underscore"},
        {"api/assets/api.js", "slash"},
        {"API_ASSETS_API.JS", "slash"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandResult run = Velvpack({"extract", "a.rar", c.name});
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output, c.bytes);
    }
    const CommandResult run = Velvpack({"x", "-o", "out", "a.rar", "case/x", "api_assets/api.js"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(ReadFile(m_dir + "/out/case/x"), "1");
    EXPECT_EQ(ReadFile(m_dir + "/out/api_assets/api.js"), "underscore");
    EXPECT_FALSE(fs::exists(m_dir + "/out/case/X"));
    EXPECT_FALSE(fs::exists(m_dir + "/out/api"));
}

// A failed run leaves an archive of the same name as it was, and no
// half-written file beside it.
TEST_F(CreateCommand, FailureKeepsTheOldArchive) {
    WriteFile(m_dir + "/a.rar", "old archive");
    std::string output;
    EXPECT_EQ(Create("a.rar f ./f", &output), 1);
    EXPECT_EQ(ReadFile(m_dir + "/a.rar"), "old archive");
    int entries = 0;
    for (const auto& entry : fs::directory_iterator(m_dir)) entries += entry.is_regular_file();
    EXPECT_EQ(entries, 2) << "only f and a.rar";
}

// A replaced archive keeps its permissions, and a symbolic link to it stays
// one; interrupted, the run leaves no temporary file.
TEST_F(CreateCommand, ReplacingKeepsPermissionsAndLinks) {
    std::string output;
    ASSERT_EQ(Create("real.rar f", &output), 0) << output;
    ASSERT_EQ(chmod((m_dir + "/real.rar").c_str(), 0604), 0);
    fs::create_directories(m_dir + "/links");
    fs::create_symlink("../real.rar", m_dir + "/links/link.rar");
    ASSERT_EQ(Create("links/link.rar src", &output), 0) << output;
    EXPECT_TRUE(fs::is_symlink(m_dir + "/links/link.rar"));
    EXPECT_EQ(Names("real.rar"), kSrcNames);
    struct stat info;
    ASSERT_EQ(stat((m_dir + "/real.rar").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0604u);
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir + "/links"), fs::directory_iterator()), 1);

    for (const char* signal : {"INT", "TERM", "HUP"}) {
        SCOPED_TRACE(signal);
        ASSERT_EQ(truncate((m_dir + "/f").c_str(), 1ll << 30), 0);
        // Sent once the temporary file is there, long before a gigabyte is
        // packed; job control, so that the job does not ignore SIGINT.
        std::string script = "set -m; cd " + ShellQuote(m_dir) + " || exit; " + ShellQuote(VELVPACK_PROGRAM) +
                             " create -m5 real.rar f & pid=$!; while ! ls real.rar.* >/dev/null 2>&1; do sleep 0.01; "
                             "done; kill -" +
                             signal + " $pid; wait $pid; echo status $?; ls";
        const CommandResult run = RunCommand("bash -c " + ShellQuote(script));
        ASSERT_EQ(run.status, 0);
        output = run.output;
        EXPECT_NE(output.find(std::string("status ") + (signal[0] == 'I'   ? "130"
                                                        : signal[0] == 'T' ? "143"
                                                                           : "129")),
                  std::string::npos)
            << output;
        EXPECT_EQ(output.find("real.rar."), std::string::npos) << output;
        EXPECT_EQ(Names("real.rar"), kSrcNames);
    }
}

// Stopped by the file-size limit, a run leaves no temporary file; killed,
// it leaves one that the next run beside the archive removes, as its
// process is gone (a file of a process that runs, or of another name,
// stays).
TEST_F(CreateCommand, TemporaryFilesOfRunsThatEnded) {
    std::string output;
    auto temporaries = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_dir))
            if (entry.path().filename().string().rfind("a.rar.", 0) == 0) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    };
    ASSERT_EQ(truncate((m_dir + "/f").c_str(), 1ll << 30), 0);
    const CommandResult limited =
        RunCommand("cd " + ShellQuote(m_dir) + " && ulimit -f 1000 && " + ShellQuote(VELVPACK_PROGRAM) +
                   " create -m0 a.rar f 2>/dev/null; echo status $?");
    EXPECT_EQ(limited.output, "status 153\n");
    EXPECT_FALSE(FileExists(m_dir + "/a.rar"));
    ASSERT_EQ(temporaries(), std::vector<std::string>{});
    std::string script =
        "cd " + ShellQuote(m_dir) + " || exit; " + ShellQuote(VELVPACK_PROGRAM) +
        " create -m5 a.rar f & pid=$!; while kill -0 $pid 2>/dev/null && ! ls a.rar.* >/dev/null 2>&1; "
        "do sleep 0.01; done; kill -KILL $pid; wait $pid; echo status $?";
    EXPECT_EQ(RunCommand("bash -c " + ShellQuote(script) + " 2>/dev/null").output, "status 137\n");
    ASSERT_EQ(temporaries().size(), 1u);
    EXPECT_EQ(temporaries()[0].rfind("a.rar.velvpack-", 0), 0u) << temporaries()[0];
    const std::string live = "a.rar.velvpack-" + std::to_string(getpid()) + "-abcdef";
    WriteFile(m_dir + "/" + live, "live");
    WriteFile(m_dir + "/a.rar.backup", "mine");
    ASSERT_EQ(Create("a.rar src", &output), 0) << output;
    EXPECT_EQ(temporaries(), (std::vector<std::string>{"a.rar.backup", live}));
}

// The limit of the archive path is the reader's: a longer one is refused,
// not written for the reading commands to refuse.
TEST_F(CreateCommand, ArchivePathsTheReaderOpens) {
    std::string folder = "folder-of-a-long-path/";
    fs::create_directories(m_dir + "/" + folder);
    std::string output;
    for (size_t length : {255, 256}) {
        SCOPED_TRACE(length);
        std::string archive = folder + std::string(length - folder.size() - 4, 'p') + ".rar";
        int status = Create(ShellQuote(archive) + " f", &output);
        if (length == 255) {
            EXPECT_EQ(status, 0) << output;
            EXPECT_EQ(RunCommand("cd " + ShellQuote(m_dir) + " && " + CommandLine(VELVPACK_PROGRAM, {"test", archive}) +
                                 " >/dev/null")
                          .status,
                      0);
            continue;
        }
        EXPECT_EQ(status, 1);
        EXPECT_EQ(output, "velvpack create: the archive path '" + archive + "' is longer than 255 bytes\n");
        EXPECT_FALSE(FileExists(m_dir + "/" + archive));
    }
}

// Inputs are read in pieces: a file far larger than the memory allowed.
TEST_F(CreateCommand, InputLargerThanTheMemoryAllowed) {
    if (UnderAddressSanitizer()) GTEST_SKIP() << "the sanitizer's shadow memory does not fit an address-space limit";
    ASSERT_EQ(truncate((m_dir + "/f").c_str(), 200ll << 20), 0);
    std::string output;
    ASSERT_EQ(Create("-m1 big.rar f", &output, "ulimit -v 65536;"), 0) << output;
    std::vector<RarBlock> blocks;
    ASSERT_TRUE(WalkArchive(ReadFile(m_dir + "/big.rar"), &blocks));
    EXPECT_EQ(blocks[1].unpackedSize, 200u << 20);
    EXPECT_EQ(blocks[1].method, 0x31);
    EXPECT_LT(blocks[1].packedSize, 4u << 20);
}

TEST_F(CreateCommand, HelpGoesToStandardOutput) {
    std::string output;
    EXPECT_EQ(Create("--help", &output), 0);
    EXPECT_EQ(output.rfind("usage: velvpack create", 0), 0u) << output;
}

TEST_F(CreateCommand, NamesFollowThePathsGiven) {
    std::string output;
    ASSERT_EQ(Create("one.rar src", &output), 0) << output;
    EXPECT_EQ(output, "");
    EXPECT_EQ(Names("one.rar"), kSrcNames);
    ASSERT_EQ(Create("two.rar -C src a.txt ./sub/", &output), 0) << output;
    EXPECT_EQ(Names("two.rar"), (std::vector<std::string>{"a.txt", "sub\\b.txt", "sub"}));
    ASSERT_EQ(Create("three.rar " + ShellQuote(m_dir + "/src/a.txt"), &output), 0) << output;
    std::string absolute = m_dir.substr(1) + "/src/a.txt";
    std::replace(absolute.begin(), absolute.end(), '/', '\\');
    EXPECT_EQ(Names("three.rar"), (std::vector<std::string>{absolute}));
    // Third-party readers make folders of the parts.
    EXPECT_EQ(UnarMismatch(m_dir + "/one.rar", "", {{"src/a.txt", "alpha\n"}, {"src/sub/b.txt", "beta\n"}}), "");
    EXPECT_EQ(UnarMismatch(m_dir + "/two.rar", "", {{"a.txt", "alpha\n"}, {"sub/b.txt", "beta\n"}}), "");
}

struct OptionCase {
    const char* args;
    uint16_t mainFlags;
    uint8_t method;
    bool encrypted;
    bool scrambled;
};

TEST_F(CreateCommand, OptionsReachTheArchive) {
    const OptionCase cases[] = {
        {"", 0, 0x33, false, false},     {"-m0", 0, 0x30, false, false},
        {"-m1", 0, 0x31, false, false},  {"-m5 -s", 0x0008, 0x35, false, false},
        {"-mm", 0, 0x33, false, false},  {"-mm2 -m4", 0, 0x34, false, false},
        {"-p pw", 0, 0x33, true, false}, {"--scramble", 0, 0x33, false, true},
    };
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(c.args);
        std::string output;
        ASSERT_EQ(Create(std::string(c.args) + " out.rar f", &output), 0) << output;
        std::string archive = ReadFile(m_dir + "/out.rar");
        EXPECT_EQ(archive[0] != 'R', c.scrambled);
        if (c.scrambled) continue;
        std::vector<RarBlock> blocks;
        ASSERT_TRUE(WalkArchive(archive, &blocks));
        EXPECT_EQ(blocks[0].flags, c.mainFlags);
        EXPECT_EQ(blocks[1].method, c.method);
        EXPECT_EQ((blocks[1].flags & 0x0004) != 0, c.encrypted);
    }
}

// -P encrypts with the pack password setting, or the build's default; the
// password appears nowhere in the output.
TEST_F(CreateCommand, PackPasswordSetting) {
    const std::vector<PackFile> files = {{"f", TextBytes(3000, 1)}};
    std::string output;
    ASSERT_EQ(Create("-P set.rar f", &output, "VELVANOR_PACK_PASSWORD=hunter2"), 0) << output;
    EXPECT_EQ(UnarMismatch(m_dir + "/set.rar", "hunter2", files), "");
    ASSERT_EQ(Create("-P default.rar f", &output, "env -u VELVANOR_PACK_PASSWORD"), 0) << output;
    EXPECT_EQ(UnarMismatch(m_dir + "/default.rar", VELV_DEFAULT_PACK_PASSWORD, files), "");
    // An empty setting is no setting: the build's default.
    ASSERT_EQ(Create("-P empty.rar f", &output, "VELVANOR_PACK_PASSWORD="), 0) << output;
    EXPECT_EQ(UnarMismatch(m_dir + "/empty.rar", VELV_DEFAULT_PACK_PASSWORD, files), "");
    EXPECT_EQ(Create("-P bad.rar f missing", &output, "VELVANOR_PACK_PASSWORD=hunter2"), 1);
    EXPECT_EQ(output.find("hunter2"), std::string::npos) << output;
}

}  // namespace
