// velvpack as users of the usual archivers expect it: extraction never
// replaces a file without -f, names are printed as extract takes them, test
// ends with a summary, missing folders are made, and an archive is never
// packed into itself.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "PackTestSupport.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

class Conventions : public testing::Test {
protected:
    void SetUp() override {
        m_dir = MakeTempDir();
        WriteFiles(m_dir,
                   {{"in/top.txt", "top\n"}, {"in/sub/deep.txt", "deep\n"}, {"in/include/X11/dri/xf86dri.h", "dri\n"}});
        m_archive = m_dir + "/a.rar";
        ASSERT_EQ(Run({"create", "-C", m_dir + "/in", m_archive, "."}).status, 0);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    // Runs velvpack in the test folder, standard error joined to the output.
    CommandResult Run(const std::vector<std::string>& args) {
        return RunCommand("cd " + ShellQuote(m_dir) + " && " + CommandLine(VELVPACK_PROGRAM, args) + " 2>&1");
    }

    std::string m_dir, m_archive;
};

TEST_F(Conventions, ExtractToOutKeepsWhatExistsUnlessForced) {
    struct Case {
        const char* before;  // what OUT is before: "" none, "/" a folder, else a file's text
        bool force;
        int status;
        const char* written;  // the path below the test folder that holds the member after
        const char* contents;
        const char* message;
    } cases[] = {
        {"", false, 0, "out", "deep\n", ""},
        {"mine\n", false, 1, "out", "mine\n", "velvpack: out exists and is kept (-f replaces it)\n"},
        {"mine\n", true, 0, "out", "deep\n", ""},
        {"/", false, 0, "out/deep.txt", "deep\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.before) + (c.force ? " -f" : ""));
        fs::remove_all(m_dir + "/out");
        if (std::string(c.before) == "/")
            fs::create_directory(m_dir + "/out");
        else if (c.before[0])
            WriteFile(m_dir + "/out", c.before);
        std::vector<std::string> args = {"extract", "a.rar", "SUB\\deep.txt", "out"};
        if (c.force) args.insert(args.begin() + 1, "-f");
        CommandResult run = Run(args);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.output, c.message);
        EXPECT_EQ(ReadFile(m_dir + "/" + c.written), c.contents);
    }
    // A folder that already holds the member's name keeps it too.
    CommandResult again = Run({"extract", "a.rar", "sub/deep.txt", "out"});
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.output, "velvpack: out/deep.txt exists and is kept (-f replaces it)\n");
    EXPECT_EQ(fs::directory_iterator(m_dir + "/out")->path().filename(), "deep.txt");
}

// The names list and test print are those extract takes back.
TEST_F(Conventions, PrintedNamesPasteBackIntoExtract) {
    const CommandResult list = Run({"list", "a.rar"});
    const CommandResult test = Run({"test", "a.rar"});
    ASSERT_EQ(list.status, 0) << list.output;
    ASSERT_EQ(test.status, 0) << test.output;
    const struct {
        const char* name;
        const char* contents;
    } members[] = {{"include/X11/dri/xf86dri.h", "dri\n"}, {"sub/deep.txt", "deep\n"}, {"top.txt", "top\n"}};
    for (const auto& m : members) {
        SCOPED_TRACE(m.name);
        EXPECT_NE(list.output.find(std::string("  ") + m.name + "\n"), std::string::npos) << list.output;
        EXPECT_NE(test.output.find(std::string(m.name) + "  "), std::string::npos) << test.output;
        EXPECT_EQ(Run({"extract", "a.rar", m.name}).output, m.contents);
    }
    EXPECT_EQ(list.output.find('\\'), std::string::npos) << list.output;
}

TEST_F(Conventions, ExtractMakesTheMissingParentsOfItsFolder) {
    const struct {
        const char* dir;
        int status;
        const char* message;
    } cases[] = {
        {"a/b/c", 0, ""},
        {"d/e/", 0, ""},
        {"in/top.txt/c", 1, "velvpack: cannot open the folder in/top.txt/c: Not a directory\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dir);
        CommandResult run = Run({"x", "-o", c.dir, "a.rar"});
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.output, c.message);
        if (c.status == 0) {
            EXPECT_EQ(ReadFile(m_dir + "/" + c.dir + "/sub/deep.txt"), "deep\n");
        }
    }
    EXPECT_EQ(ReadFile(m_dir + "/in/top.txt"), "top\n");
}

// A second run over the folder that holds the archive leaves the archive,
// its temporary files and a link's target out, with a warning each.
TEST_F(Conventions, CreateNeverPacksTheArchiveIntoItself) {
    const struct {
        std::vector<std::string> args;
        const char* skipped;  // the lines on standard error
    } cases[] = {
        {{"create", "-C", "in", "in/a.rar", "."},
         "velvpack create: skipping 'in/./a.rar': it is the archive being written\n"
         "velvpack create: skipping 'in/./a.rar.velvpack-1-x': it is a temporary file of the archive being written\n"},
        {{"create", "in/a.rar", "in"},
         "velvpack create: skipping 'in/a.rar': it is the archive being written\n"
         "velvpack create: skipping 'in/a.rar.velvpack-1-x': it is a temporary file of the archive being written\n"},
        {{"create", "link.rar", "in"},
         "velvpack create: skipping 'in/a.rar': it is the archive being written\n"
         "velvpack create: skipping 'in/a.rar.velvpack-1-x': it is a temporary file of the archive being written\n"},
    };
    // The link's target is the archive the cases before wrote.
    fs::create_symlink("in/a.rar", m_dir + "/link.rar");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[c.args.size() - 2]);
        ASSERT_EQ(Run(c.args).status, 0);
        // A temporary file of a run that is still going (process 1's).
        WriteFile(m_dir + "/in/a.rar.velvpack-1-x", "part");
        CommandResult again = Run(c.args);
        EXPECT_EQ(again.status, 0);
        EXPECT_EQ(again.output, c.skipped);
        const std::string list = Run({"list", "in/a.rar"}).output;
        EXPECT_EQ(list.find("a.rar  "), std::string::npos) << list;
        EXPECT_NE(list.find("deep.txt"), std::string::npos) << list;
        fs::remove(m_dir + "/in/a.rar.velvpack-1-x");
    }
}

}  // namespace
