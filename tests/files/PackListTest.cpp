// The choice of file source, the pack list, archive members as files and
// the pack password setting.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>

#include "RarTestSupport.h"
#include "TestSupport.h"
#include "files/PackPassword.h"
#include "files/Sys_FileDisk.h"
#include "files/Sys_FileMem.h"
#include "files/Sys_FilePack.h"
#include "files/rar/Rar_Reader.h"
#include "system/System.h"

namespace {

// Checks how SYSFILE_ChangeDisk decides which kind of file object is made, how the list of open
// archives keeps one of them current, and which password opens protected members. Archives are
// built on the spot with RarFixture and written to temporary files. ReadMember takes the whole
// path through the engine: create an object for the current disk, open the member, read it.
// Failures are caught as text by FatalText. The disk and the pack list are shared by all tests, so
// TearDown empties the list and goes back to the host disk.
class PackList : public testing::Test {
protected:
    void SetUp() override { EnsureEngine(); }
    void TearDown() override {
        SYSFILE_ClosePackFiles();
        SYSFILE_ChangeDisk(SYSFILE_DISK_HOST, nullptr);
    }

    // The whole member, read through a file object of the current disk.
    static std::string ReadMember(const char* name) {
        std::unique_ptr<SYS_FILE> file(SYSFILE_Create());
        file->Open(name);
        // Size is known only after Open, so the buffer cannot be made earlier.
        std::string data(file->Size, '\0');
        file->Read(&data[0], file->Size);
        return data;
    }
};

std::string Upper(std::string text) {
    // toupper is defined for unsigned char values only, so a negative char must not reach it.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::toupper(c); });
    return text;
}

TEST_F(PackList, CreateFollowsTheCurrentDisk) {
    std::string pack = WriteTemp("disks.rar", RarFixture().Stored("m.txt", "member").Build());
    std::unique_ptr<SYS_FILE> host(SYSFILE_Create());
    EXPECT_NE(dynamic_cast<SYS_FILEDISK*>(host.get()), nullptr);
    // The path has no use for the memory disk and must do no harm.
    SYSFILE_ChangeDisk(SYSFILE_DISK_MEMORY, "ignored");
    std::unique_ptr<SYS_FILE> memory(SYSFILE_Create());
    EXPECT_NE(dynamic_cast<SYS_FILEMEM*>(memory.get()), nullptr);
    SYSFILE_ChangeDisk(SYSFILE_DISK_PACK, pack.c_str());
    std::unique_ptr<SYS_FILE> member(SYSFILE_Create());
    EXPECT_NE(dynamic_cast<SYS_FILEPACK*>(member.get()), nullptr);
    // An object keeps the class it was made with.
    host->Open(pack.c_str());
    // The current disk is the pack by now, yet this object reads the archive file itself: its size
    // is that of the whole .rar, not of the member.
    EXPECT_EQ(host->Size, ReadFile(pack).size());
    EXPECT_EQ(FatalText([] { SYSFILE_ChangeDisk(3, nullptr); }), "SYSFILE_ChangeDisk:: Unknown disk ID");
}

TEST_F(PackList, HostDiskWithAPathChangesTheDirectory) {
    std::string file = WriteTemp("relative.bin", "relative");
    std::string dir = file.substr(0, file.rfind('/'));
    // The working directory belongs to the whole process, so it is saved here and put back at the
    // end. Without a saved path the test stops before it changes anything.
    char previous[4096];
    ASSERT_NE(getcwd(previous, sizeof(previous)), nullptr);
    EXPECT_NE(SYSFILE_ChangeDisk(SYSFILE_DISK_HOST, dir.c_str()), 0);
    EXPECT_EQ(ReadMember("relative.bin"), "relative");
    // A directory that cannot be entered gives 0 and no fatal error, unlike a missing archive.
    EXPECT_EQ(SYSFILE_ChangeDisk(SYSFILE_DISK_HOST, "/nonexistent/dir"), 0);
    ASSERT_EQ(chdir(previous), 0);
}

TEST_F(PackList, SwitchingPacks) {
    // Both archives hold a member of the same name, so the content tells which pack answered.
    std::string a = WriteTemp("a.rar", RarFixture().Stored("which.txt", "from a").Build());
    std::string b = WriteTemp("b.rar", RarFixture().Stored("which.txt", "from b").Build());
    SYSFILE_ChangeDisk(SYSFILE_DISK_PACK, a.c_str());
    EXPECT_EQ(ReadMember("which.txt"), "from a");
    SYSFILE_ChangeDisk(SYSFILE_DISK_PACK, b.c_str());
    EXPECT_EQ(ReadMember("which.txt"), "from b");
    // The same path in other letters finds the entry: no second open of a
    // file that (on this file system) does not exist.
    EXPECT_EQ(FatalText([&] { SYSFILE_OpenPackFile(Upper(a).c_str()); }), "");
    // The entry keeps the path it was first opened with, not the capitals used to find it again.
    EXPECT_STREQ(SYSFILE_CurrentPackPath(), a.c_str());
    EXPECT_EQ(ReadMember("WHICH.TXT"), "from a");
    // Disk 4 without a path keeps the current pack.
    SYSFILE_ChangeDisk(SYSFILE_DISK_PACK, b.c_str());
    SYSFILE_ChangeDisk(SYSFILE_DISK_HOST, nullptr);
    SYSFILE_ChangeDisk(SYSFILE_DISK_PACK, nullptr);
    EXPECT_EQ(ReadMember("which.txt"), "from b");
}

TEST_F(PackList, ClosedListHasNoCurrentPack) {
    std::string a = WriteTemp("closed.rar", RarFixture().Stored("m.txt", "m").Build());
    SYSFILE_ChangeDisk(SYSFILE_DISK_PACK, a.c_str());
    SYSFILE_ClosePackFiles();
    EXPECT_EQ(SYSFILE_CurrentPackPath(), nullptr);
    // The list is empty, so there is no pack to keep. The switch itself passes, and only opening a
    // member fails.
    SYSFILE_ChangeDisk(SYSFILE_DISK_PACK, nullptr);
    EXPECT_EQ(FatalText([] { ReadMember("m.txt"); }), "SYS_FILEPACK::Open(m.txt) -> Can't unrar data from pak!");
}

TEST_F(PackList, MissingArchive) {
    std::string missing = WriteTemp("gone.rar", "");
    remove(missing.c_str());
    EXPECT_EQ(FatalText([&] { SYSFILE_ChangeDisk(SYSFILE_DISK_PACK, missing.c_str()); }),
              "SYSFILE_OpenPackFile::pPackFile->Open(" + missing + "): Can't open file -> " + missing);
}

TEST_F(PackList, EveryExtractionFailureHasOneMessage) {
    FixtureMember secret("secret.txt", "secret");
    // The member is encrypted with the password "another", which this test never gives to the
    // engine.
    secret.encrypt = true;
    std::string good = RarFixture().Password("another").Add(secret).Stored("plain.txt", "plain").Build();
    std::string damaged = good;
    // The archive ends with the data of plain.txt, so this changes the "i" of "plain" and leaves
    // the headers whole. Only the checksum of the content can notice it.
    damaged[damaged.size() - 2] ^= 0x40;
    size_t bigSize;
    struct Case {
        std::string archive;
        const char* member;
    } cases[] = {{good, "missing.txt"},
                 {good, "secret.txt"},
                 {damaged, "plain.txt"},
                 {"not an archive", "plain.txt"},
                 // Larger than memory takes: refused before it is extracted.
                 {OneByteArchive("big.bin", RAR_MAX_EXTRACT + 1, &bigSize), "big.bin"}};
    for (const Case& c : cases) {
        std::string path = WriteTemp("failing.rar", c.archive);
        SYSFILE_ChangeDisk(SYSFILE_DISK_PACK, path.c_str());
        EXPECT_EQ(FatalText([&] { ReadMember(c.member); }),
                  std::string("SYS_FILEPACK::Open(") + c.member + ") -> Can't unrar data from pak!");
        // All cases use one file name. Emptying the list makes the next case open its own archive
        // instead of finding the entry of the last one.
        SYSFILE_ClosePackFiles();
    }
}

TEST_F(PackList, OpeningAgainExtractsAgain) {
    std::string a = WriteTemp("again.rar", RarFixture().Stored("one.txt", "one").Stored("two.txt", "two!").Build());
    SYSFILE_ChangeDisk(SYSFILE_DISK_PACK, a.c_str());
    std::unique_ptr<SYS_FILE> file(SYSFILE_Create());
    file->Open("one.txt");
    file->Open("two.txt");
    EXPECT_EQ(file->Size, 4u);
    // The bytes of "two!" are 74 77 6f 21, low byte first. The read also moves to the end, so the
    // position 0 checked below can come only from opening again.
    EXPECT_EQ(file->ReadLong(), 0x216f7774u);
    file->Open("two.txt");
    EXPECT_EQ(file->GetPos(), 0u);
}

// Runs body as another user than root in a child process: its result is
// the exit status (0 for success).
int AsUnprivileged(const std::function<int()>& body) {
    // Output still in the buffers would be copied into the child and could be written twice.
    fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        // The group goes first, because after giving up root the process may no longer change it.
        // Status 100 means the change of user failed, which the caller takes as a reason to skip.
        if (setgid(65534) != 0 || setuid(65534) != 0) _exit(100);
        // _exit ends the child here, without exit handlers and without going on with the remaining
        // tests.
        _exit(body());
    }
    int status = 0;
    waitpid(child, &status, 0);
    // 101 stands for a child that did not exit by itself, for example one ended by a signal.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 101;
}

TEST_F(PackList, ReadOnlyArchiveStillPlays) {
    std::string path = WriteTemp("readonly.rar", RarFixture().Stored("m.txt", "read only").Build());
    std::string dir = path.substr(0, path.rfind('/'));
    // The other user must be able to enter the directory. A child process is needed at all because
    // root may write to a file whatever its mode says.
    ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
    int status = AsUnprivileged([&] {
        // Each failed check has its own number, so the exit status tells which one it was.
        if (access(path.c_str(), W_OK) == 0) return 2;  // the archive must not be writable here
        CPackFile pack;
        // Opened this way the archive must be refused, while the disk switch below still has to
        // read it.
        if (pack.Open(path.c_str(), 1) || pack.GetLastError() != PACKERR_OPEN) return 3;
        if (std::string(pack.GetErrorText()) != "Can't open file -> " + path) return 4;
        SYSFILE_ChangeDisk(SYSFILE_DISK_PACK, path.c_str());
        return ReadMember("m.txt") == "read only" ? 0 : 5;
    });
    if (status == 100) GTEST_SKIP() << "cannot change to an unprivileged user here";
    EXPECT_EQ(status, 0);
}

// ---------------------------------------------------------------------------
// The pack password

TEST_F(PackList, PackPasswordSetting) {
    FixtureMember member("m.txt", "protected");
    member.encrypt = true;
    // The same member in two archives, one under the default password and one under "sesame".
    std::string byDefault =
        WriteTemp("default.rar", RarFixture().Password(VELV_DEFAULT_PACK_PASSWORD).Add(member).Build());
    std::string byOther = WriteTemp("other.rar", RarFixture().Password("sesame").Add(member).Build());
    {
        ScopedEnv unset("VELVANOR_PACK_PASSWORD", nullptr);
        SYSFILE_ChangeDisk(SYSFILE_DISK_PACK, byDefault.c_str());
        EXPECT_EQ(ReadMember("m.txt"), "protected");
    }
    {
        // An empty setting is no setting.
        ScopedEnv empty("VELVANOR_PACK_PASSWORD", "");
        EXPECT_EQ(ReadMember("m.txt"), "protected");
    }
    {
        ScopedEnv set("VELVANOR_PACK_PASSWORD", "sesame");
        // The archive is already open and was readable a moment ago. That it fails now shows that
        // the password is looked up when a member is opened, not when the pack is.
        EXPECT_EQ(FatalText([] { ReadMember("m.txt"); }), "SYS_FILEPACK::Open(m.txt) -> Can't unrar data from pak!");
        SYSFILE_ChangeDisk(SYSFILE_DISK_PACK, byOther.c_str());
        EXPECT_EQ(ReadMember("m.txt"), "protected");
    }
    std::string longPassword(300, 'p');
    ScopedEnv set("VELVANOR_PACK_PASSWORD", longPassword.c_str());
    char password[SYSFILE_PASSWORD_SIZE];
    SYSFILE_GetPackPassword(password);
    // Of 300 characters the first 255 come back, followed by the closing zero.
    EXPECT_EQ(std::string(password), longPassword.substr(0, 255));
}

TEST_F(PackList, PasswordIsNeverLoggedOrShown) {
    FixtureMember member("m.txt", "protected");
    member.encrypt = true;
    std::string path = WriteTemp("quiet.rar", RarFixture().Password("right").Add(member).Build());
    std::string log = WriteTemp("quiet.log", "");
    ScopedEnv set("VELVANOR_PACK_PASSWORD", "wrongpassword");
    SYS_CreateLog(log.c_str());
    SYSFILE_ChangeDisk(SYSFILE_DISK_PACK, path.c_str());
    // RunEngine instead of FatalText, because the whole error output is searched and not just the
    // message.
    Outcome outcome = RunEngine([] { ReadMember("m.txt"); });
    SYS_CloseLog();
    // The open really has to fail, or the missing password below would prove nothing.
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.stderrText.find("wrongpassword"), std::string::npos);
    // Shows that the log was written, so that not finding the password in it means something.
    EXPECT_NE(ReadFile(log).find("SYS_FILEPACK::Open( m.txt )"), std::string::npos);
    EXPECT_EQ(ReadFile(log).find("wrongpassword"), std::string::npos);
}

}  // namespace
