// velvpack.exe under Wine against the Linux velvpack: archives made by one
// are read by the other byte for byte (and by unar), and member names that
// would leave the target folder, or that Windows cannot hold, are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "Commands.h"
#include "PackTestSupport.h"
#include "RarFixture.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

// Each test gets a fresh folder of its own, deleted with all its contents afterwards. Programs run
// with it as their current directory, so a relative name such as a.rar on a command line is the
// file the test reads as m_dir + "/a.rar".
class WineVelvpack : public ::testing::Test {
protected:
    void SetUp() override { m_dir = MakeTempDir(); }
    void TearDown() override { fs::remove_all(m_dir); }

    // Runs a program in the test folder, standard error joined to the output.
    CommandResult Run(const std::string& program) {
        // The variable assignment stands directly before the program, so it reaches that one
        // command only; program has to be a single command, not a chain. As standard error is
        // joined in, a test can compare refusals through output.
        return RunCommand("cd " + ShellQuote(m_dir) + " && VELV_WINEPREFIX=" + ShellQuote(VELV_WINEPREFIX) + " " +
                          program + " 2>&1");
    }
    CommandResult Exe(const std::vector<std::string>& args) {
        std::vector<std::string> words = {VELVPACK_EXE};
        words.insert(words.end(), args.begin(), args.end());
        return Run(CommandLine(VELV_RUN_WINDOWS, words));
    }
    CommandResult Linux(const std::vector<std::string>& args) { return Run(CommandLine(VELVPACK_PROGRAM, args)); }

    // The files below dir that differ from files, and those missing.
    std::string Mismatch(const std::string& dir, const std::vector<PackFile>& files) {
        // An empty result means that every listed file is there with the right bytes. Files beyond
        // the list are not looked for, so an extra one goes unnoticed here.
        std::string problems;
        for (const PackFile& file : files) {
            const std::string path = m_dir + "/" + dir + "/" + file.name;
            if (!FileExists(path))
                problems += file.name + " is missing\n";
            else if (ReadFile(path) != file.bytes)
                problems += file.name + " differs\n";
        }
        return problems;
    }

    std::string m_dir;
};

// The option sets both sides write with: stored, compressed, solid with a
// password, multimedia.
const std::vector<std::vector<std::string>> kOptions = {
    {"-m0"}, {"-m3"}, {"-m5", "-s", "-p", "secret"}, {"-m3", "-mm"}};

// Takes args by value, so the caller's list stays as it was. Nested calls keep the order: create,
// then -m3, then -C in a.rar . for the second option set.
std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// Expects a value after -p, since the element behind it is read unchecked. The set with -p secret
// gives "secret", the others an empty string, which the tests take as no password.
std::string PasswordOf(const std::vector<std::string>& options) {
    auto at = std::find(options.begin(), options.end(), "-p");
    return at == options.end() ? "" : *(at + 1);
}

TEST_F(WineVelvpack, LinuxArchivesExtractByteIdentical) {
    const std::vector<PackFile> files = VarietyFiles();
    WriteFiles(m_dir + "/in", files);
    for (const auto& options : kOptions) {
        SCOPED_TRACE(options[0] + (options.size() > 1 ? " " + options[1] : ""));
        // Files left from the round before would hide a member that this round fails to extract.
        fs::remove_all(m_dir + "/out");
        ASSERT_EQ(Linux(With({"create"}, With(options, {"-C", "in", "a.rar", "."}))).status, 0);
        const std::string password = PasswordOf(options);
        std::vector<std::string> args = {"extract"};
        if (!password.empty()) args = {"extract", "-p", password};
        const CommandResult run = Exe(With(args, {"-o", "out", "a.rar"}));
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(Mismatch("out", files), "");
    }
    // One member by name, to a file, replacing the one there with -f.
    WriteFile(m_dir + "/one.bin", "old");
    // a.rar is now the archive of the last option set, which has no password; a set with -p at the
    // end of kOptions would make these two extractions need one.
    EXPECT_EQ(Exe({"extract", "-f", "a.rar", files[0].name, "one.bin"}).status, 0);
    EXPECT_EQ(ReadFile(m_dir + "/one.bin"), files[0].bytes);
    // Without -f the file is kept.
    const CommandResult kept = Exe({"extract", "a.rar", files[1].name, "one.bin"});
    EXPECT_EQ(kept.status, 1);
    EXPECT_EQ(ReadFile(m_dir + "/one.bin"), files[0].bytes);
}

TEST_F(WineVelvpack, ExeArchivesPassTheLinuxToolAndUnar) {
    const std::vector<PackFile> files = VarietyFiles();
    WriteFiles(m_dir + "/in", files);
    for (const auto& options : kOptions) {
        SCOPED_TRACE(options[0] + (options.size() > 1 ? " " + options[1] : ""));
        // Written twice: the second run replaces the archive in place.
        for (int run = 0; run < 2; run++) {
            // w.rar also stays from one option set to the next, so of the eight runs only the very
            // first finds no archive there.
            const CommandResult made = Exe(With({"create"}, With(options, {"-C", "in", "w.rar", "."})));
            ASSERT_EQ(made.status, 0) << made.output;
        }
        const std::string password = PasswordOf(options);
        std::vector<std::string> test = {"test", "w.rar"};
        if (!password.empty()) test = {"test", "-p", password, "w.rar"};
        const CommandResult tested = Linux(test);
        EXPECT_EQ(tested.status, 0) << tested.output;
        EXPECT_EQ(UnarMismatch(m_dir + "/w.rar", password, files), "");
        // Listing is done without the password even for the encrypted set, so the host name has to
        // be readable without it.
        EXPECT_NE(Linux({"list", "-v", "w.rar"}).output.find("Win32"), std::string::npos);
    }
    // No temporary file is left beside the archive.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_dir)) names.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before the exact comparison.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"in", "w.rar"}));
}

TEST_F(WineVelvpack, HostileNamesAreRefused) {
    const struct {
        const char* name;
        const char* reason;
    } cases[] = {
        {"C:\\v", "it starts with a drive letter"},
        {"c:w", "it starts with a drive letter"},
        {"..\\z", "it has a '..' part and would leave the folder"},
        {"a\\..\\..\\y", "it has a '..' part and would leave the folder"},
        {"a/../../x", "it has a '..' part and would leave the folder"},
        {"\\..\\u", "it is an absolute path"},
        {"\\windows\\t", "it is an absolute path"},
        {"/abs", "it is an absolute path"},
        {"dir/a:b", "it has a character a Windows name cannot hold (one of <>:\"|?* or a control character)"},
        {"what?.txt", "it has a character a Windows name cannot hold (one of <>:\"|?* or a control character)"},
        {"trail.", "it ends in a dot or a space, which Windows drops"},
        {"sub\\con.txt", "it is the name of a Windows device"},
    };
    RarFixture fixture;
    // The one acceptable member comes first; it must be extracted even though the run ends with
    // status 1.
    fixture.Stored("good.txt", "good\n");
    std::string expected;
    for (const auto& c : cases) {
        fixture.Stored(c.name, "bad\n");
        std::string shown = c.name;
        // Messages show names with forward slashes: a\..\..\y is reported as a/../../y.
        std::replace(shown.begin(), shown.end(), '\\', '/');
        // Standard error is a text stream: CRLF ends.
        expected += "velvpack: h.rar: " + shown + ": refused: " + c.reason + "\r\n";
    }
    WriteFile(m_dir + "/h.rar", fixture.Build());
    // The target lies one level down, so a name that climbs out of it by one step, such as ..\z,
    // would land in base and appear in the tree below.
    fs::create_directory(m_dir + "/base");
    const CommandResult run = Exe({"extract", "-o", "base/out", "h.rar"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.output, expected);
    std::vector<std::string> tree;
    // Folders are entries too, so even an empty dir or sub made for a refused member would fail
    // the comparison.
    for (const auto& entry : fs::recursive_directory_iterator(m_dir + "/base"))
        tree.push_back(fs::relative(entry.path(), m_dir + "/base").string());
    std::sort(tree.begin(), tree.end());
    EXPECT_EQ(tree, (std::vector<std::string>{"out", "out/good.txt"}));
}

}  // namespace
