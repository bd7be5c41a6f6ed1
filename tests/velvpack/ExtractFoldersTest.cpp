// The folders of an extraction: each made once a run, and every open still
// checked part by part, so that a folder made before and changed since (a
// symbolic link in its place, say) is refused as on the first open.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>

#include "ExtractFolders.h"
#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

int g_nMkdirs = 0, g_nMkdirsFailed = 0;

int CountedMkdir(int folder, const char* name, mode_t mode) {
    g_nMkdirs++;
    int result = mkdirat(folder, name, mode);
    if (result != 0) g_nMkdirsFailed++;
    return result;
}

class ExtractFolders : public testing::Test {
protected:
    void SetUp() override {
        m_dir = MakeTempDir();
        m_root = open(m_dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ASSERT_GE(m_root, 0);
        g_nMkdirs = g_nMkdirsFailed = 0;
    }
    void TearDown() override {
        close(m_root);
        fs::remove_all(m_dir);
    }
    // Opens every folder of path ('/' between them): "" or the reason.
    std::string Open(const std::string& path) {
        std::vector<std::string> parts;
        for (size_t start = 0; start <= path.size();) {
            size_t end = std::min(path.find('/', start), path.size());
            parts.push_back(path.substr(start, end - start));
            start = end + 1;
        }
        std::string why;
        int folder = m_folders.Open(m_root, parts, parts.size(), &why);
        if (folder < 0) return why;
        struct stat info;
        EXPECT_EQ(fstat(folder, &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode)) << path;
        close(folder);
        return "";
    }

    std::string m_dir;
    int m_root = -1;
    CExtractFolders m_folders{CountedMkdir};
};

TEST_F(ExtractFolders, EachFolderIsMadeOnce) {
    // The folders of members in a walk's order: shared parents and repeats.
    for (const char* path : {"a/b/c", "a/b/c", "a/b", "a/d", "a/b/c/e", "f", "a/d", "f"}) EXPECT_EQ(Open(path), "");
    EXPECT_EQ(g_nMkdirs, 6);
    EXPECT_EQ(g_nMkdirsFailed, 0);
    EXPECT_TRUE(fs::is_directory(m_dir + "/a/b/c/e"));

    // Folders there before the run are found, not made again.
    fs::create_directories(m_dir + "/old/x");
    for (int i = 0; i < 3; i++) EXPECT_EQ(Open("old/x/y/z"), "");
    EXPECT_EQ(g_nMkdirs, 8);
    EXPECT_EQ(g_nMkdirsFailed, 0);
}

// A folder made before that has changed since: a link planted in its place
// or in its parent's, a file, or nothing (it is made again).
TEST_F(ExtractFolders, FoldersMadeBeforeAreCheckedAgain) {
    fs::create_directory(m_dir + "/elsewhere");
    const std::string elsewhere = m_dir + "/elsewhere";
    struct Case {
        const char *made, *changed, *path, *why;
        std::function<void(const std::string&)> change;
    } cases[] = {
        {"l/b", "l/b", "l/b/c", "its path goes through a symbolic link",
         [&](const std::string& at) { fs::create_directory_symlink(elsewhere, at); }},
        {"p/b", "p", "p/b", "its path goes through a symbolic link",
         [&](const std::string& at) { fs::create_directory_symlink(elsewhere, at); }},
        {"f/b", "f", "f/b", "cannot open the folder: Not a directory",
         [](const std::string& at) { WriteFile(at, "x"); }},
        {"r/s", "r", "r/s/t", "", [](const std::string&) {}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Open(c.made), "") << c.made;
        fs::remove_all(m_dir + "/" + c.changed);
        c.change(m_dir + "/" + c.changed);
        EXPECT_EQ(Open(c.path), c.why) << c.path;
    }
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_TRUE(fs::is_directory(m_dir + "/r/s/t"));
}

}  // namespace
