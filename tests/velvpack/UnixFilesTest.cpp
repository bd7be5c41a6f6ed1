// Unix files through velvpack: modes, symbolic links and empty folders are
// stored as a Unix host's members and come back as they were, the same
// through velvpack and through unar; a link is never followed while
// extracting; --dos writes the DOS host's members the show's archive has.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "PackTestSupport.h"
#include "TestSupport.h"
#include "files/rar/Rar_Format.h"

namespace fs = std::filesystem;

namespace {

struct Entry {
    const char* name;
    char kind;  // 'f' file, 'd' folder, 'l' link
    mode_t mode;
    const char* target;  // a link's target, a file's bytes
};

// Modes that a umask of 022 leaves as they are.
const Entry kTree[] = {
    {"tree", 'd', 0755, ""},
    {"tree/private", 'f', 0600, "mine\n"},
    {"tree/run.sh", 'f', 0755, "#!/bin/sh\n"},
    {"tree/read-only", 'f', 0444, "ro\n"},
    {"tree/group", 'f', 0640, "g\n"},
    {"tree/empty", 'd', 0700, ""},
    {"tree/locked", 'd', 0555, ""},
    {"tree/locked/in", 'f', 0644, "inside a folder without write permission\n"},
    {"tree/sub", 'd', 0750, ""},
    {"tree/sub/file", 'f', 0644, "sub\n"},
    {"tree/relative", 'l', 0, "sub/file"},
    {"tree/folder-link", 'l', 0, "sub"},
    {"tree/outside", 'l', 0, "/etc/passwd"},
    {"tree/dangling", 'l', 0, "../nowhere"},
};

class UnixFiles : public testing::Test {
protected:
    void SetUp() override {
        m_dir = MakeTempDir();
        umask(022);
        fs::create_directories(m_dir + "/in");
        for (const Entry& e : kTree) {
            const std::string path = m_dir + "/in/" + e.name;
            if (e.kind == 'd') fs::create_directory(path);
            if (e.kind == 'f') WriteFile(path, e.target);
            if (e.kind == 'l') fs::create_symlink(e.target, path);
        }
        // Modes last, deepest first, so the folders can be filled.
        for (auto e = std::rbegin(kTree); e != std::rend(kTree); ++e)
            if (e->kind != 'l') chmod((m_dir + "/in/" + e->name).c_str(), e->mode);
    }
    void TearDown() override {
        RunCommand("chmod -R u+w " + ShellQuote(m_dir));
        fs::remove_all(m_dir);
    }

    CommandResult Run(const std::vector<std::string>& args) {
        return RunCommand("cd " + ShellQuote(m_dir) + " && " + CommandLine(VELVPACK_PROGRAM, args) + " 2>&1");
    }

    // What is wrong with the tree extracted below dir, or "". writable:
    // the extractor gives files and folders their owner's write permission
    // (unar does; lsar shows that it reads the modes as they were).
    static std::string Mismatch(const std::string& dir, bool writable = false) {
        for (const Entry& e : kTree) {
            const std::string path = dir + "/" + e.name;
            struct stat info;
            if (lstat(path.c_str(), &info) != 0) return std::string(e.name) + " is missing";
            const char kind = S_ISDIR(info.st_mode)   ? 'd'
                              : S_ISLNK(info.st_mode) ? 'l'
                              : S_ISREG(info.st_mode) ? 'f'
                                                      : '?';
            const mode_t mode = e.mode | (writable && kind != 'l' ? S_IWUSR : 0);
            if (kind != e.kind) return std::string(e.name) + " is of kind " + kind;
            if (kind != 'l' && (info.st_mode & 07777) != mode) return std::string(e.name) + " has another mode";
            if (kind == 'l' && fs::read_symlink(path).string() != e.target)
                return std::string(e.name) + " points elsewhere";
            if (kind == 'f' && ReadFile(path) != e.target) return std::string(e.name) + " differs";
        }
        return "";
    }

    // Each member's mode as lsar reads it, "<octal mode> <name>" a line.
    std::string LsarModes(const std::string& archive) {
        const CommandResult run = RunCommand(
            "lsar -j " + ShellQuote(archive) +
            " | /usr/bin/python3 -c 'import json, sys\n"
            "for e in json.load(sys.stdin)[\"lsarContents\"]: print(\"%o %s\" % (e[\"XADPosixPermissions\"], "
            "e[\"XADFileName\"]))'");
        EXPECT_EQ(run.status, 0) << run.output;
        return run.output;
    }

    std::string m_dir;
};

// Both readers bring back the same tree from each kind of archive.
TEST_F(UnixFiles, ComeBackAsTheyWere) {
    const std::vector<std::vector<std::string>> optionSets = {{"-m0"}, {"-m3"}, {"-m3", "-s"}, {"-s", "-p", "secret"}};
    for (const std::vector<std::string>& options : optionSets) {
        const bool password = options.back() == "secret";
        SCOPED_TRACE(options.back());
        std::vector<std::string> args = {"create"};
        args.insert(args.end(), options.begin(), options.end());
        args.insert(args.end(), {"-C", "in", "a.rar", "tree"});
        CommandResult run = Run(args);
        ASSERT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(run.output, "");

        std::vector<std::string> extract = {"x", "-o", "ours"};
        if (password) extract.insert(extract.end(), {"-p", "secret"});
        extract.push_back("a.rar");
        run = Run(extract);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(Mismatch(m_dir + "/ours"), "");
        run = Run({"test", "-p", "secret", "a.rar"});
        EXPECT_EQ(run.status, 0) << run.output;

        std::vector<std::string> unar = {"-q", "-o", "theirs"};
        if (password) unar.insert(unar.end(), {"-p", "secret"});
        unar.push_back("a.rar");
        run = RunCommand("cd " + ShellQuote(m_dir) + " && " + CommandLine("unar", unar) + " 2>&1");
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_EQ(Mismatch(m_dir + "/theirs", true), "");
        const std::string modes = LsarModes(m_dir + "/a.rar");
        for (const Entry& e : kTree) {
            const mode_t mode = e.kind == 'd' ? S_IFDIR | e.mode : e.kind == 'f' ? S_IFREG | e.mode : S_IFLNK | 0777;
            char line[300];
            snprintf(line, sizeof(line), "%o %s\n", mode, e.name);
            EXPECT_NE(modes.find(line), std::string::npos) << line << modes;
        }
        RunCommand("cd " + ShellQuote(m_dir) + " && chmod -R u+w ours theirs && rm -rf ours theirs a.rar");
    }
}

// list -v shows the host and the mode of each kind of member.
TEST_F(UnixFiles, ListShowsHostAndMode) {
    ASSERT_EQ(Run({"create", "-C", "in", "a.rar", "tree"}).status, 0);
    const CommandResult run = Run({"list", "-v", "a.rar"});
    ASSERT_EQ(run.status, 0) << run.output;
    for (const char* line :
         {"drwx------ 40700   Unix    20      tree/empty\n", "-rw------- 100600  Unix    20      tree/private\n",
          "-rwxr-xr-x 100755  Unix    20      tree/run.sh\n", "lrwxrwxrwx 120777  Unix    20      tree/relative\n"})
        EXPECT_NE(run.output.find(line), std::string::npos) << line << run.output;
}

// --dos writes what the show's archive has always held: a DOS host's files
// with the archive attribute, links taken for what they point to, no folder
// members; the engine's reader sees the same bytes.
TEST_F(UnixFiles, DosMembersAreTheShowsForm) {
    CommandResult run = Run({"create", "--dos", "-C", "in", "a.rar", "tree/sub", "tree/relative"});
    ASSERT_EQ(run.status, 0) << run.output;
    std::vector<RarBlock> blocks;
    ASSERT_TRUE(WalkArchive(ReadFile(m_dir + "/a.rar"), &blocks));
    ASSERT_EQ(blocks.size(), 3u);
    for (size_t i = 1; i < blocks.size(); i++) {
        EXPECT_EQ(blocks[i].host, RAR_HOST_DOS);
        EXPECT_EQ(blocks[i].attributes, static_cast<uint32_t>(RAR_ATTR_ARCHIVE));
        EXPECT_EQ(blocks[i].data, "sub\n");
    }
    EXPECT_EQ(blocks[1].name, "tree\\sub\\file");
    EXPECT_EQ(blocks[2].name, "tree\\relative");
}

// Links from the archive are written as they are, but nothing is written
// through one: not a file below a link's name, not a file over a link that
// was there (-f replaces the link itself).
TEST_F(UnixFiles, LinksAreNeverFollowedWhileExtracting) {
    const std::string outside = m_dir + "/outside";
    fs::create_directories(outside);
    RAR_WRITEOPTIONS options;
    options.nLevel = 0;
    CRarWriter writer(options);
    CRarMemorySink sink;
    writer.Begin(&sink);
    RAR_MEMBERATTR link, file;
    link.byHost = file.byHost = RAR_HOST_UNIX;
    link.dwAttr = S_IFLNK | 0777;
    file.dwAttr = S_IFREG | 0644;
    auto add = [&](const std::string& name, const std::string& bytes, const RAR_MEMBERATTR& attr) {
        CRarMemorySource source(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        bool changed = false;
        ASSERT_TRUE(writer.AddMember(&sink, name, &source, bytes.size(), 0x5A210000, attr, &changed));
    };
    add("away", outside, link);
    add("away/planted", "through the link\n", file);
    add("there", "over the link\n", file);
    WriteFile(m_dir + "/a.rar", std::string(sink.Bytes().begin(), sink.Bytes().end()));

    fs::create_directories(m_dir + "/out");
    fs::create_symlink(outside + "/there", m_dir + "/out/there");
    const CommandResult run = Run({"x", "-f", "-o", "out", "a.rar"});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(run.output.find("away/planted: refused: its path goes through a symbolic link"), std::string::npos)
        << run.output;
    EXPECT_EQ(fs::read_symlink(m_dir + "/out/away"), outside);
    EXPECT_TRUE(fs::is_empty(outside));
    EXPECT_FALSE(fs::is_symlink(m_dir + "/out/there"));
    EXPECT_EQ(ReadFile(m_dir + "/out/there"), "over the link\n");
}

}  // namespace
