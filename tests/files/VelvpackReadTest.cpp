// velvpack list, extract and test, run as a user runs them: on the real
// archives of the conformance corpus and on archives the tests make.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "Commands.h"
#include "RarTestSupport.h"
#include "TestSupport.h"

namespace {

// What one run of the tool left behind: its exit status, standard output and standard error.
struct ToolRun {
    int code;
    std::string out, err;
};

// Runs the tool; prefix goes before it on the shell line (a ulimit, say).
ToolRun Velvpack(const std::vector<std::string>& args, const std::string& prefix = "") {
    // All runs share this one file. The shell empties it at the start of each run and it is read
    // back right after, so runs must follow one another and not overlap.
    static const std::string err = MakeTempDir() + "/err";
    // The prefix goes in unquoted, as shell text, so it has to end with its own separator, such as
    // "; ". The redirection belongs to the tool's command alone, not to the prefix.
    const CommandResult run = RunCommand(prefix + CommandLine(VELVPACK_PROGRAM, args) + " 2>" + ShellQuote(err));
    return {run.status, run.output, ReadFile(err)};
}

// ---------------------------------------------------------------------------
// The corpus: what its README says each archive must give.

struct Conformance {
    // A file name inside the corpus folder. One archive may appear in several cases with different
    // passwords.
    const char* archive;
    const char* password;  // null: none given (and no setting)
    // The exit status of `velvpack test`. The extractions of the members in contents must all give
    // 0, even where this is 1.
    int code;
    const char* lines;                            // the lines of `velvpack test`, without the reasons of failures
    std::map<std::string, std::string> contents;  // member, expected bytes ("@etalon": etalon.bin)
};

// Cuts " (reason)" from the lines that report a failure, so "a.txt  12  FAILED (damaged data)"
// becomes "a.txt  12  FAILED". Other lines stay whole, and a last line without a newline gets one.
std::string WithoutReasons(const std::string& out) {
    std::string result;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        // When no newline is left, end is npos and the length is huge; substr stops at the end of
        // the text, and start is then set to out.size() to finish the loop.
        std::string line = out.substr(start, end - start);
        size_t reason = line.find(" (");
        if (line.find("FAILED") != std::string::npos && reason != std::string::npos) line.erase(reason);
        result += line + "\n";
        start = end == std::string::npos ? out.size() : end + 1;
    }
    return result;
}

TEST(VelvpackConformance, CorpusArchives) {
    std::string dir = CorpusDir("rar");
    if (dir.empty()) GTEST_SKIP() << "the conformance corpus is not here";
    // Replaces a setting from the environment of whoever runs the tests, so that the cases with a
    // null password do not depend on it.
    ScopedEnv noSetting("VELVANOR_PACK_PASSWORD", "");
    const std::string etalon = "@etalon";
    // The password-protected archive comes three times: with its password, with none and with a
    // wrong one. Members that must fail are left out of contents, and where contents is empty only
    // the output of test is compared.
    const Conformance cases[] = {
        {"test_v2.rar",
         nullptr,
         0,
         "p0.bin  16384  OK\np1.bin  16384  OK\np2.bin  16384  OK\np3.bin  16384  OK\np4.bin  16384  OK\n"
         "p5.bin  16384  OK\npMM.bin  16384  OK\n",
         {{"p0.bin", etalon},
          {"p1.bin", etalon},
          {"p2.bin", etalon},
          {"p3.bin", etalon},
          {"p4.bin", etalon},
          {"p5.bin", etalon},
          {"pMM.bin", etalon}}},
        {"test_v2solid5.rar",
         nullptr,
         0,
         "p5.bin  16384  OK\np5_solid.bin  16384  OK\n",
         {{"p5.bin", etalon}, {"p5_solid.bin", etalon}}},
        {"rar202-comment-psw.rar",
         "password",
         0,
         "FILE1.TXT  7  OK\nFILE2.TXT  7  OK\n",
         {{"FILE1.TXT", "file1\r\n"}, {"FILE2.TXT", "file2\r\n"}}},
        {"rar202-comment-psw.rar", nullptr, 1, "FILE1.TXT  7  FAILED\nFILE2.TXT  7  FAILED\n", {}},
        {"rar202-comment-psw.rar", "passwort", 1, "FILE1.TXT  7  FAILED\nFILE2.TXT  7  FAILED\n", {}},
        {"rar202-comment-nopsw.rar",
         nullptr,
         0,
         "FILE1.TXT  7  OK\nFILE2.TXT  7  OK\n",
         {{"FILE1.TXT", "file1\r\n"}, {"FILE2.TXT", "file2\r\n"}}},
        {"rar2-unix-owner.rar", nullptr, 0, "file.txt  4  OK\n", {{"file.txt", "foo\n"}}},
        {"rar15-comment.rar", nullptr, 1, "FILE1.TXT  7  FAILED\nFILE2.TXT  8  OK\n", {{"FILE2.TXT", "baaaar\r\n"}}},
        {"seektest.rar", nullptr, 1, "stest1.txt  2048  FAILED\nstest2.txt  2048  OK\n", {}},
        {"testfile.rar3.rar", nullptr, 1, "testfile.txt  12  FAILED\n", {}},
        {"testfile.rar5.rar", nullptr, 1, "", {}},
    };
    std::string etalonBytes = ReadFile(dir + "/etalon.bin");
    for (const Conformance& c : cases) {
        std::string archive = dir + "/" + c.archive;
        std::vector<std::string> args = {"test"};
        // Null leaves the option out altogether, which is not the same as giving it with an empty
        // value.
        if (c.password) args.insert(args.end(), {"-p", c.password});
        args.push_back(archive);
        ToolRun run = Velvpack(args);
        EXPECT_EQ(run.code, c.code) << c.archive << "\n" << run.err;
        // The summary counts the lines.
        std::string lines = c.lines, summary;
        // An archive that cannot be opened as RAR 2.x prints neither member lines nor a summary,
        // so nothing is added for it.
        if (!lines.empty()) {
            size_t failed = 0;
            // The step at++ moves past the start of the last hit, or find would return it forever.
            // For rar15-comment.rar this counts one failure in two lines: "1 passed, 1 failed."
            for (size_t at = 0; (at = lines.find("  FAILED\n", at)) != std::string::npos; at++) failed++;
            size_t total = static_cast<size_t>(std::count(lines.begin(), lines.end(), '\n'));
            summary = std::to_string(total - failed) + " passed, " + std::to_string(failed) + " failed.\n";
        }
        EXPECT_EQ(WithoutReasons(run.out), lines + summary) << c.archive;
        for (const auto& [member, bytes] : c.contents) {
            // The argument list of the test run is reused: its first word changes, and the member
            // is added behind the archive and taken off again, so that the next round does not ask
            // for two members.
            args[0] = "extract";
            args.push_back(member);
            ToolRun extract = Velvpack(args);
            args.pop_back();
            EXPECT_EQ(extract.code, 0) << c.archive << " " << member << "\n" << extract.err;
            // Compared as a bool, so that a mismatch does not print 16 KB of binary data into the
            // log.
            EXPECT_TRUE(extract.out == (bytes == etalon ? etalonBytes : bytes)) << c.archive << " " << member;
        }
    }
    // WithoutReasons dropped the reasons above and standard error was not compared, so two of the
    // messages are checked here.
    EXPECT_NE(Velvpack({"test", dir + "/testfile.rar5.rar"}).err.find("not a RAR 2.x archive"), std::string::npos);
    EXPECT_NE(Velvpack({"test", dir + "/seektest.rar"}).out.find("FAILED (unsupported unpack version)"),
              std::string::npos);
}

// ---------------------------------------------------------------------------
// The commands on archives of our own

class VelvpackRead : public testing::Test {
protected:
    // Runs once for the whole suite. The tests share the archive and must leave it as it is; those
    // that need a changed one write a copy under another name.
    static void SetUpTestSuite() {
        CodedMember coded;
        // The text is 18 bytes long, so the match at distance 18 repeats it whole and then its
        // first 12 bytes. With the ending that makes 52 bytes.
        coded.Lit("compressed member ").Match(30, 18).Lit("end\n");
        s_coded = coded.Data();
        FixtureMember secret("secret.txt", "secret text\n");
        // Just this member is encrypted, so the other two can be read without a password.
        secret.encrypt = true;
        s_archive = WriteTemp("tool.rar", RarFixture()
                                              .Password("opensesame")
                                              .Stored("dir\\plain.txt", "plain text\n")
                                              .Packed("coded.bin", s_coded, coded.Packed())
                                              .Add(secret)
                                              .Build());
    }
    static std::string s_archive, s_coded;
};

std::string VelvpackRead::s_archive, VelvpackRead::s_coded;

TEST_F(VelvpackRead, List) {
    ToolRun run = Velvpack({"list", s_archive});
    EXPECT_EQ(run.code, 0) << run.err;
    // The first name was stored with a backslash and is expected with '/', the form in which the
    // tool prints names.
    for (const char* text : {"dir/plain.txt", "coded.bin", "secret.txt", "stored", "3 members"})
        EXPECT_NE(run.out.find(text), std::string::npos) << text << "\n" << run.out;
    // The mark right before the name shows that the member is encrypted.
    EXPECT_NE(run.out.find("E   secret.txt"), std::string::npos) << run.out;
}

TEST_F(VelvpackRead, Extract) {
    // The member is stored as dir\plain.txt: neither letter case nor the kind of slash matters
    // when a member is looked up.
    ToolRun run = Velvpack({"extract", s_archive, "DIR/PLAIN.TXT"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "plain text\n");
    EXPECT_EQ(Velvpack({"extract", s_archive, "coded.bin"}).out, s_coded);
    // This creates the output file beforehand, so the extraction has to replace an existing file,
    // which is what -f permits.
    std::string out = WriteTemp("extracted.txt", "");
    run = Velvpack({"extract", "-f", "-p", "opensesame", s_archive, "secret.txt", out});
    EXPECT_EQ(run.code, 0) << run.err;
    // With an output file named, the bytes go there and standard output stays empty.
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ReadFile(out), "secret text\n");
    // The password setting stands in for -p.
    ScopedEnv setting("VELVANOR_PACK_PASSWORD", "opensesame");
    EXPECT_EQ(Velvpack({"extract", s_archive, "secret.txt"}).out, "secret text\n");
}

TEST_F(VelvpackRead, Failures) {
    ScopedEnv setting("VELVANOR_PACK_PASSWORD", "settingsecret");
    // Named as the output of the extraction with a wrong password. The last check of this test
    // makes sure that such a failure leaves the old contents alone, even under -f.
    std::string untouched = WriteTemp("untouched.txt", "keep");
    // The cut leaves the headers of two members readable. The expected messages are that the
    // archive breaks off after them and that one of the two fails.
    std::string truncated = WriteTemp("truncated.rar", ReadFile(s_archive).substr(0, 150));
    struct Case {
        std::vector<std::string> args;
        // 1 when the archive or a member cannot be read, 2 when the command line itself is wrong.
        int code;
        std::string err;
    } cases[] = {
        {{"test", s_archive + ".missing"},
         1,
         "velvpack: cannot open " + s_archive + ".missing: No such file or directory\n"},
        {{"extract", s_archive, "nothing.txt"}, 1, "velvpack: " + s_archive + ": no member named nothing.txt\n"},
        {{"extract", "-f", "-p", "wrongsecret", s_archive, "secret.txt", untouched},
         1,
         "velvpack: " + s_archive + ": secret.txt: wrong password or damaged data\n"},
        // Without -p the setting stands in, and the tool says so.
        {{"extract", s_archive, "secret.txt"},
         1,
         "velvpack: no -p given: encrypted members are read with the pack password setting "
         "(VELVANOR_PACK_PASSWORD, else the build's default)\nvelvpack: " +
             s_archive + ": secret.txt: wrong password or damaged data\n"},
        {{"list", WriteTemp("text.rar", "just some text")},
         1,
         "velvpack: " + WriteTemp("text.rar", "just some text") + ": not a RAR 2.x archive\n"},
        {{"test", truncated},
         1,
         "velvpack: " + truncated + ": damaged archive (breaks off after 2 members)\nvelvpack: " + truncated +
             ": 1 of 2 members failed\n"},
        {{"extract", s_archive}, 2, "velvpack extract: wrong number of arguments (see velvpack extract --help)\n"},
        {{"list", "-x", s_archive}, 2, "velvpack list: unknown option '-x'\n"},
    };
    for (const Case& c : cases) {
        ToolRun run = Velvpack(c.args);
        EXPECT_EQ(run.code, c.code) << c.args[0] << " " << c.args[1];
        // The whole text is compared, so an additional warning fails the case as well.
        EXPECT_EQ(run.err, c.err);
        // No password ever reaches the output.
        for (const char* secret : {"settingsecret", "wrongsecret"}) {
            EXPECT_EQ(run.out.find(secret), std::string::npos);
            EXPECT_EQ(run.err.find(secret), std::string::npos);
        }
    }
    // Checked after the loop, once the failed extraction with -f has had its chance to damage the
    // file.
    EXPECT_EQ(ReadFile(untouched), "keep");
}

TEST_F(VelvpackRead, TestCommand) {
    ToolRun run = Velvpack({"test", "-p", "opensesame", s_archive});
    EXPECT_EQ(run.code, 0) << run.err;
    // The sizes are those of the plain contents: "plain text" and its newline are 11 bytes,
    // "secret text" and its newline 12.
    EXPECT_EQ(run.out, "dir/plain.txt  11  OK\ncoded.bin  " + std::to_string(s_coded.size()) +
                           "  OK\nsecret.txt  12  OK\n3 passed, 0 failed.\n");
    run = Velvpack({"test", "-p", "", s_archive});
    EXPECT_EQ(run.code, 1);
    // A missing password is reported as such, apart from the "wrong password or damaged data" that
    // a wrong one gives.
    EXPECT_NE(run.out.find("secret.txt  12  FAILED (encrypted, no password)"), std::string::npos) << run.out;
    // Picks out the last line: the search starts before the final newline and so finds the one
    // that ends the line above. In "a\nb\n" it starts at index 2, finds index 1 and leaves "b\n".
    EXPECT_EQ(run.out.substr(run.out.rfind('\n', run.out.size() - 2) + 1), "2 passed, 1 failed.\n");
    EXPECT_EQ(run.err, "velvpack: " + s_archive + ": 1 of 3 members failed\n");
    // The scrambled form reads the same.
    std::string scrambled = WriteTemp("tool-scrambled.rar", Scramble(ReadFile(s_archive)));
    // Standard output does not name the archive, so the two runs can be compared directly although
    // their files differ.
    EXPECT_EQ(Velvpack({"test", "-p", "opensesame", scrambled}).out,
              Velvpack({"test", "-p", "opensesame", s_archive}).out);
    EXPECT_EQ(Velvpack({"extract", scrambled, "coded.bin"}).out, s_coded);
}

// Members whose names the name rule cannot tell apart are each tested
// themselves: a damaged second one is not reported by the first one's result.
TEST(VelvpackTestCommand, MembersAlikeByNameAreEachTested) {
    FixtureMember damaged("PICS/1.JPG", "the second");
    // The stored check value is made wrong, so this member must fail while its neighbours pass.
    damaged.corruptCRC = true;
    FixtureMember sound("pics_1.jpg", "the third");
    std::string archive =
        WriteTemp("alike.rar", RarFixture().Stored("pics\\1.jpg", "the first").Add(damaged).Add(sound).Build());
    ToolRun run = Velvpack({"test", archive});
    EXPECT_EQ(run.code, 1);
    // If members were looked up again by name, the first one's result would appear three times.
    // The sizes 9, 10 and 9 show as well that each line speaks of its own member.
    EXPECT_EQ(run.out,
              "pics/1.jpg  9  OK\nPICS/1.JPG  10  FAILED (damaged data)\npics_1.jpg  9  OK\n2 passed, 1 failed.\n");
    EXPECT_EQ(run.err, "velvpack: " + archive + ": 1 of 3 members failed\n");
}

// ---------------------------------------------------------------------------
// One pass: every member at its place, the solid state carried along

TEST(VelvpackOnePass, EachMemberIsReadAsItsExtractionReadsIt) {
    // A member after one that wrote the window starts from a cleared one,
    // as when it is extracted alone.
    CodedMember first;
    first.Lit(RandomBytes(500, 2));
    CodedMember second;
    // Only two bytes are written when the match reaches back 100, so it must yield zeros. If the
    // window still held the random bytes of 1.bin, the copy would pick those up and the check
    // value would not fit.
    second.Lit("AB").Match(10, 100).Lit("C");
    std::string plain = WriteTemp("cleared-walk.rar", RarFixture()
                                                          .Packed("1.bin", first.Data(), first.Packed())
                                                          .Packed("2.bin", second.Data(), second.Packed())
                                                          .Build());
    ToolRun run = Velvpack({"test", plain});
    EXPECT_EQ(run.code, 0) << run.out << run.err;

    SolidMembers m = MakeSolidMembers();
    // The flag 0x0010 goes to the second and third members, which continue the solid state; the
    // first one starts it and goes without.
    std::string solid = WriteTemp("solid-walk.rar", RarFixture()
                                                        .Solid()
                                                        .Packed("1.bin", m.first.Data(), m.first.Packed())
                                                        .Packed("2.bin", m.second.Data(), m.second.Packed(), 0x0010)
                                                        .Packed("3.bin", m.third.Data(), m.third.Packed(), 0x0010)
                                                        .Build());
    run = Velvpack({"test", solid});
    EXPECT_EQ(run.code, 0) << run.out << run.err;
    // 3100 is the first member's 3000 random bytes and its match of 100. Data() leaves out the
    // history, so the other two sizes count just their own bytes.
    EXPECT_EQ(run.out, "1.bin  3100  OK\n2.bin  " + std::to_string(m.second.Data().size()) + "  OK\n3.bin  " +
                           std::to_string(m.third.Data().size()) + "  OK\n3 passed, 0 failed.\n");
    std::string out = MakeTempDir();
    // The third member copies from the ones before it, so they have to be decoded on the way
    // although they were not asked for.
    run = Velvpack({"extract", "-o", out, solid, "3.bin"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(ReadFile(out + "/3.bin"), m.third.Data());
    // Decoding an earlier member for its history must not write it to the folder.
    EXPECT_FALSE(std::filesystem::exists(out + "/1.bin"));
}

TEST(VelvpackStreaming, MemberFarLargerThanTheMemoryAllowed) {
    if (UnderAddressSanitizer()) GTEST_SKIP() << "the sanitizer's shadow memory does not fit an address-space limit";
    // 200 MB of one byte.
    size_t total;
    // The size is rounded up to whole repeats: 209715200 bytes asked for become 209715316, which
    // is why the checks use total.
    std::string archive = WriteTemp("huge.rar", OneByteArchive("huge.bin", 200u << 20, &total));
    // 64 MB of address space: far less than the member.
    const std::string cap = "ulimit -v 65536; ";
    ToolRun run = Velvpack({"test", archive}, cap);
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "huge.bin  " + std::to_string(total) + "  OK\n1 passed, 0 failed.\n");
    std::string out = MakeTempDir();
    // With no member named, the whole archive is extracted. Under the same limit, this shows that
    // the writing side does not hold the member in memory either.
    run = Velvpack({"extract", "-o", out, archive}, cap);
    EXPECT_EQ(run.code, 0) << run.err;
    std::ifstream in(out + "/huge.bin", std::ios::binary);
    size_t count = 0, wrong = 0;
    std::vector<char> piece(1 << 20);
    // The last piece is usually short: read then reports failure, but gcount still says how many
    // bytes came. The loop ends when a read brings none.
    while (in.read(piece.data(), piece.size()) || in.gcount()) {
        // Wrong bytes are counted and checked once at the end; an expectation for each of 200
        // million bytes would be far too slow.
        for (std::streamsize i = 0; i < in.gcount(); i++) wrong += piece[i] != 'v';
        count += static_cast<size_t>(in.gcount());
    }
    EXPECT_EQ(count, total);
    EXPECT_EQ(wrong, 0u);
    // Removed at once, as the file takes some 200 MB of disk.
    std::filesystem::remove_all(out);
}

// ---------------------------------------------------------------------------
// Extracting below a folder

class VelvpackExtractAll : public testing::Test {
protected:
    // Each test gets a base folder of its own. The tool is pointed at out; elsewhere lies beside
    // it, so that something written outside the target still lands where Tree can see it.
    void SetUp() override {
        m_base = MakeTempDir();
        m_out = m_base + "/out";
        std::filesystem::create_directories(m_out);
        std::filesystem::create_directories(m_base + "/elsewhere");
    }
    void TearDown() override { std::filesystem::remove_all(m_base); }
    // Every file and folder below the base, relative to it.
    std::vector<std::string> Tree() const {
        std::vector<std::string> paths;
        // The iterator does not follow links to folders by default: a link is listed as one entry,
        // and what it points to shows up under its own path.
        for (auto it = std::filesystem::recursive_directory_iterator(m_base); it != std::filesystem::end(it); ++it)
            paths.push_back(it->path().lexically_relative(m_base).string());
        // The iterator's order is unspecified, and the tests compare whole lists and pick entries
        // by index.
        std::sort(paths.begin(), paths.end());
        return paths;
    }
    std::string m_base, m_out;
};

TEST_F(VelvpackExtractAll, FoldersTimesAndCollidingNames) {
    // The archive's time carries no zone and is read as local time. The tool inherits this
    // setting, which makes the expected file time the same on each machine.
    ScopedEnv utc("TZ", "UTC");
    FixtureMember dated("dir\\sub\\dated.txt", "dated\n");
    // DOS time packs the year since 1980, month, day, hour, minute and half the seconds: 31 stands
    // for 2011, and 16 for 32 seconds.
    dated.time = 31u << 25 | 9u << 21 | 12u << 16 | 12u << 11 | 17u << 5 | 16u;  // 2011-09-12 12:17:32
    std::string archive = WriteTemp(
        "tree.rar", RarFixture().Add(dated).Stored("top.txt", "top\n").Stored("dir/sub/dated.txt", "other\n").Build());
    // Here the option follows the archive, while the calls below put it first; both orders must
    // work.
    ToolRun run = Velvpack({"x", archive, "-o", m_out});
    EXPECT_EQ(run.code, 0) << run.err;
    // The first and third members differ only in their slashes and so want the same file. The
    // later one gets a number before its extension, and the run still counts as a success.
    EXPECT_EQ(run.err,
              "velvpack: dir/sub/dated.txt: another member has the same name; written as dir/sub/dated-2.txt\n");
    EXPECT_EQ(ReadFile(m_out + "/dir/sub/dated.txt"), "dated\n");
    EXPECT_EQ(ReadFile(m_out + "/dir/sub/dated-2.txt"), "other\n");
    EXPECT_EQ(ReadFile(m_out + "/top.txt"), "top\n");
    struct stat info;
    ASSERT_EQ(stat((m_out + "/dir/sub/dated.txt").c_str(), &info), 0);
    // The packed time above, taken as UTC, in seconds since 1970.
    EXPECT_EQ(info.st_mtime, 1315829852);

    // Files that exist are kept, unless -f; named members only.
    WriteFile(m_out + "/top.txt", "mine\n");
    run = Velvpack({"extract", "-o", m_out, archive, "TOP.TXT"});
    // Keeping an existing file is not a failure: the tool reports it and exits with 0.
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.err, "velvpack: top.txt exists and is kept (-f replaces it)\n");
    EXPECT_EQ(ReadFile(m_out + "/top.txt"), "mine\n");
    run = Velvpack({"extract", "-f", "-o", m_out, archive, "TOP.TXT", "missing.txt"});
    // A name that is not found makes the run fail, yet the other member named is still extracted,
    // as the check of top.txt shows.
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, "velvpack: " + archive + ": no member named missing.txt\n");
    EXPECT_EQ(ReadFile(m_out + "/top.txt"), "top\n");
}

TEST_F(VelvpackExtractAll, NamesThatWouldLeaveTheFolderAreRefused) {
    // The link lies inside the target folder but leads out of it, so a member such as link/u would
    // be written into elsewhere if the link were followed.
    std::filesystem::create_directory_symlink(m_base + "/elsewhere", m_out + "/link");
    // An absolute path below the base: if it were written after all, Tree would show it and
    // TearDown would remove it.
    const std::string absolute = m_base + "/absolute.txt";
    struct Case {
        std::string name, reason;
    } cases[] = {
        {"../x", "it has a '..' part and would leave the folder"},
        {"a/../../y", "it has a '..' part and would leave the folder"},
        {"..\\z", "it has a '..' part and would leave the folder"},
        {absolute, "it is an absolute path"},
        {"\\etc\\w", "it is an absolute path"},
        {"C:\\v", "it starts with a drive letter"},
        {"link/u", "its path goes through a symbolic link"},
        {"link\\deeper\\t", "its path goes through a symbolic link"},
    };
    RarFixture fixture;
    // A harmless member comes first, to show that refusing the others does not cost the archive
    // its good ones.
    fixture.Stored("good.txt", "good\n");
    std::string expected;
    for (const Case& c : cases) {
        fixture.Stored(c.name, "bad\n");
        // Messages print both slashes as '/'.
        std::string shown = c.name;
        std::replace(shown.begin(), shown.end(), '\\', '/');
        // The path of the archive is not known until it is written below, so a placeholder stands
        // for it here and is put into the real output later.
        expected += "velvpack: ARCHIVE: " + shown + ": refused: " + c.reason + "\n";
    }
    std::string archive = WriteTemp("escape.rar", fixture.Build());
    ToolRun run = Velvpack({"extract", "-o", m_out, archive});
    EXPECT_EQ(run.code, 1);
    std::string err = run.err;
    // Replaces the path wherever it occurs. The loop ends because the placeholder does not contain
    // the path.
    for (size_t at; (at = err.find(archive)) != std::string::npos;) err.replace(at, archive.size(), "ARCHIVE");
    EXPECT_EQ(err, expected);
    // Nothing beside good.txt was added: "../x" would show as x in the base, and "link/u" as
    // elsewhere/u.
    EXPECT_EQ(Tree(), (std::vector<std::string>{"elsewhere", "out", "out/good.txt", "out/link"}));
}

// A Unix host's mode is kept, never its set-user-id, set-group-id and
// sticky bits; a DOS host's read-only flag makes the file read-only.
TEST_F(VelvpackExtractAll, ModesWithoutSetIdBits) {
    struct Case {
        const char* name;
        uint8_t host;
        // Its meaning depends on the host. For host 3, Unix, it is the full mode: 0107755 is a
        // regular file with all three special bits and 0755. For host 0, DOS, it holds flags: 0x21
        // is 0x20 with the read-only bit 1.
        uint32_t attr;
        mode_t mode;
    } cases[] = {{"tool", 3, 0107755, 0755},
                 {"group", 3, 0102750, 0750},
                 {"plain.txt", 3, 0100640, 0640},
                 {"dos.txt", 0, 0x20, 0644},
                 {"ro.txt", 0, 0x21, 0444}};
    RarFixture fixture;
    for (const Case& c : cases) {
        FixtureMember member(c.name, "x");
        member.host = c.host;
        member.attr = c.attr;
        fixture.Add(member);
    }
    std::string archive = WriteTemp("modes.rar", fixture.Build());
    // The umask is fixed because the result depends on it: an ordinary DOS file gets 0666 without
    // 022, which is 0644.
    ToolRun run = Velvpack({"extract", "-o", m_out, archive}, "umask 022; ");
    EXPECT_EQ(run.code, 0) << run.err;
    for (const Case& c : cases) {
        struct stat info;
        ASSERT_EQ(stat((m_out + "/" + c.name).c_str(), &info), 0) << c.name;
        // The mask drops the file type but keeps the special bits, so a set-user-id bit that
        // slipped through would fail the comparison.
        EXPECT_EQ(info.st_mode & 07777, c.mode) << c.name;
    }
}

// Interrupted by a signal or by the file-size limit, extraction leaves no
// partial file; killed, it leaves one that the next run in that folder
// removes, as its process is gone.
TEST_F(VelvpackExtractAll, InterruptedRunsLeaveNoPartialFile) {
    size_t total;
    // A gigabyte unpacked but only a few megabytes on disk, so that extraction runs long enough to
    // be interrupted.
    const std::string archive = WriteTemp("long.rar", OneByteArchive("long.bin", 1u << 30, &total));
    const std::string tool = ShellQuote(VELVPACK_PROGRAM), out = ShellQuote(m_out);
    const std::string extract = tool + " extract -o " + out + " " + ShellQuote(archive);
    struct Case {
        const char* signal;
        // The shell reports 128 plus the signal's number: 2 for INT gives 130, 9 for KILL gives
        // 137. KILL has to stay last, since the file it leaves would end the wait of a later round
        // at once and appear in its listing.
        const char* status;
    } cases[] = {{"INT", "130"}, {"TERM", "143"}, {"HUP", "129"}, {"KILL", "137"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signal);
        // Sent once the partial file is there, long before a gigabyte is
        // written; job control, so that the job does not ignore SIGINT.
        std::string script = "set -m; " + extract + " & pid=$!; while kill -0 $pid 2>/dev/null && ! ls -A " + out +
                             " | grep -q .; do sleep 0.01; done; kill -" + c.signal +
                             " $pid; wait $pid; echo status $?; ls -A " + out;
        const CommandResult run = RunCommand("bash -c " + ShellQuote(script) + " 2>/dev/null");
        const std::vector<std::string> left = Tree();
        if (c.signal[0] != 'K') {
            // Nothing may follow the status line: the listing of the folder has to be empty.
            EXPECT_EQ(run.output, std::string("status ") + c.status + "\n");
            continue;
        }
        EXPECT_EQ(run.output.substr(0, 11), "status 137\n");
        // Just the two folders of SetUp and one partial file. Tree is sorted, so the file comes
        // last, at index 2.
        ASSERT_EQ(left.size(), 3u);
        EXPECT_EQ(left[2].compare(0, 14, "out/.velvpack-"), 0) << left[2];
    }
    // The next run removes the file the killed one left, not one of a
    // process that still runs, nor one of another name.
    WriteFile(m_out + "/.velvpack-" + std::to_string(getpid()) + "-0", "live");
    // Has the prefix but no process id, so it must be left alone as somebody's own file.
    WriteFile(m_out + "/.velvpack-notes", "mine");
    std::string small = WriteTemp("small.rar", RarFixture().Stored("small.txt", "small\n").Build());
    ToolRun run = Velvpack({"extract", "-o", m_out, small});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(Tree(), (std::vector<std::string>{"elsewhere", "out", "out/.velvpack-" + std::to_string(getpid()) + "-0",
                                                "out/.velvpack-notes", "out/small.txt"}));
    // Taken away so that the last comparison shows only what the limited run leaves.
    std::filesystem::remove(m_out + "/small.txt");
    // The file-size limit stops the writer with SIGXFSZ.
    const CommandResult limited = RunCommand("ulimit -f 1000; " + extract + " 2>/dev/null; echo status $?");
    EXPECT_EQ(limited.output, "status 153\n");
    EXPECT_EQ(Tree(), (std::vector<std::string>{"elsewhere", "out", "out/.velvpack-" + std::to_string(getpid()) + "-0",
                                                "out/.velvpack-notes"}));
}

// ---------------------------------------------------------------------------
// Names past the limit

// The writer's limit is the reader's: a longer name is shown whole (as
// lsar shows it) and refused by every command, never cut to the limit.
TEST(VelvpackLongNames, AreReportedWholeNotCut) {
    // Both names are 298 bytes long and differ only after byte 290. Cut to the limit of 259 they
    // would be the same, and one member could pass for the other.
    const std::string stem(290, 'n'), one = stem + "-one.txt", two = stem + "-two.txt";
    const std::string archive =
        WriteTemp("long-names.rar", RarFixture().Stored(one, "1").Stored("short.txt", "s").Stored(two, "2").Build());
    // The names are first looked for in lsar's listing, which shows that the archive really holds
    // them whole.
    const std::string lsar = CommandOutput("lsar " + ShellQuote(archive) + " 2>/dev/null");
    EXPECT_NE(lsar.find(one), std::string::npos) << lsar;
    EXPECT_NE(lsar.find(two), std::string::npos) << lsar;
    const std::string reason = "refused: its name is longer than 259 bytes";
    // One message for each long name, in the order of the archive. Both list and the extraction
    // into a folder must print exactly this.
    const std::string reported = "velvpack: " + archive + ": " + one + ": " + reason + "\nvelvpack: " + archive + ": " +
                                 two + ": " + reason + "\n";
    ToolRun run = Velvpack({"list", archive});
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.out.find("  " + one + "\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("  " + two + "\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, reported);
    run = Velvpack({"test", archive});
    EXPECT_EQ(run.code, 1);
    // In test the reason stands on the member's own line on standard output. The short name
    // between the two long ones is still read and passes.
    EXPECT_EQ(run.out, one + "  1  FAILED (" + reason + ")\nshort.txt  1  OK\n" + two + "  1  FAILED (" + reason +
                           ")\n1 passed, 2 failed.\n");
    const std::string out = MakeTempDir();
    run = Velvpack({"extract", "-o", out, archive});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.err, reported);
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(out)) files.push_back(entry.path().filename());
    // The short member is extracted although its neighbours are refused, and no file with a
    // shortened name appears.
    EXPECT_EQ(files, std::vector<std::string>{"short.txt"});
    // Asks for the second long name: the message must name that one and not the first, whose
    // beginning is the same.
    run = Velvpack({"extract", archive, two});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "velvpack: " + archive + ": " + two + ": " + reason + "\n");
}

// ---------------------------------------------------------------------------
// Listing

// What lsar -L says of each member: time, check value, attributes.
std::vector<std::string> LsarFields(const std::string& archive) {
    // Reads lsar's report line by line, keeping the latest time, check value and attributes until
    // the line with the member's name completes the entry. This relies on that line coming after
    // the other three.
    std::string out = CommandOutput("TZ=UTC lsar -L " + ShellQuote(archive));
    std::vector<std::string> fields;
    std::istringstream lines(out);
    std::string line, time, crc, attributes;
    while (std::getline(lines, line)) {
        // Returns what follows the key, without leading blanks, or an empty string if the line
        // does not have the key.
        auto value = [&](const char* key) {
            size_t at = line.find(key);
            if (at == std::string::npos) return std::string();
            std::string v = line.substr(at + strlen(key));
            return v.substr(v.find_first_not_of(' '));
        };
        // Nineteen characters hold the date and time to the second, such as "2011-09-12 12:17:32";
        // what follows is dropped.
        if (!value("Last modified:").empty()) time = value("Last modified:").substr(0, 19);
        // The two characters before the digits are dropped, to match the way velvpack list -v
        // prints the value.
        if (!value("RARCRC32:").empty()) crc = value("RARCRC32:").substr(2);
        if (!value("RARAttributes:").empty()) attributes = value("RARAttributes:");
        if (!value("RAROSName:").empty()) fields.push_back(time + " " + crc + " " + attributes);
    }
    return fields;
}

TEST(VelvpackList, AgreesWithLsarOnTheCorpus) {
    std::string dir = CorpusDir("rar");
    if (dir.empty()) GTEST_SKIP() << "the conformance corpus is not here";
    // Both programs must show times in the same zone; the tool takes it from here, and LsarFields
    // sets it on its own command line.
    ScopedEnv utc("TZ", "UTC");
    for (const char* name : {"test_v2.rar", "test_v2solid5.rar", "rar202-comment-psw.rar", "rar202-comment-nopsw.rar",
                             "rar2-unix-owner.rar", "rar15-comment.rar", "seektest.rar"}) {
        ToolRun run = Velvpack({"list", "-v", dir + "/" + name});
        // Listing succeeds even for rar15-comment.rar and seektest.rar, which have members that
        // fail in the corpus test above.
        EXPECT_EQ(run.code, 0) << name;
        std::vector<std::string> ours;
        std::istringstream lines(run.out);
        std::string line;
        // The first line is the heading.
        std::getline(lines, line);
        while (std::getline(lines, line)) {
            std::istringstream words(line);
            std::string size, packed, ratio, method, date, time, crc, mode, attr;
            // Lines with fewer than nine words, such as a short closing line, are no members.
            if (!(words >> size >> packed >> ratio >> method >> date >> time >> crc >> mode >> attr)) continue;
            // A member's line starts with its size, so this drops longer lines of other text.
            if (!isdigit(static_cast<unsigned char>(size[0]))) continue;
            // The attributes are printed in hexadecimal with 0x or else in octal, as Unix modes
            // are. Both become the decimal number lsar gives: 0x20 is 32, and 100644 is 33188.
            unsigned long value = std::stoul(attr, nullptr, attr.compare(0, 2, "0x") == 0 ? 16 : 8);
            ours.push_back(date + " " + time + " " + crc + " " + std::to_string(value));
        }
        EXPECT_EQ(ours, LsarFields(dir + "/" + name)) << name << "\n" << run.out;
    }
}

TEST(VelvpackList, ControlCharactersInNamesAreEscaped) {
    // The names hold an escape sequence, a bell with a carriage return, and a lone byte 0x9B next
    // to a valid two-byte UTF-8 letter. The letter must come through as it is, the others as \x
    // and two digits.
    std::string archive = WriteTemp("names.rar", RarFixture()
                                                     .Stored("red\x1b[31m.txt", "1")
                                                     .Stored("bell\a\r.txt", "2")
                                                     .Stored("caf\xc3\xa9 \x9b.txt", "3")
                                                     .Build());
    for (const char* command : {"list", "test"}) {
        ToolRun run = Velvpack({command, archive});
        EXPECT_EQ(run.code, 0) << command;
        EXPECT_NE(run.out.find("red\\x1B[31m.txt"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("bell\\x07\\x0D.txt"), std::string::npos) << run.out;
        EXPECT_NE(run.out.find("caf\xc3\xa9 \\x9B.txt"), std::string::npos) << run.out;
        // A raw 0x9B would pass this check, as it is above 0x20; the comparison with the escaped
        // name above is what catches it.
        for (char c : run.out) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << command;
    }
}

TEST(VelvpackCommandLine, HelpVersionAndTheEndOfOptions) {
    ToolRun run = Velvpack({"--version"});
    EXPECT_EQ(run.code, 0);
    // Only the beginning is compared, so that the test does not change with the version number.
    EXPECT_EQ(run.out.compare(0, 9, "velvpack "), 0) << run.out;
    run = Velvpack({"--help"});
    EXPECT_EQ(run.code, 0);
    EXPECT_NE(run.out.find("velvpack extract"), std::string::npos);
    for (const char* command : {"list", "test", "extract", "x", "create"}) {
        run = Velvpack({command, "--help"});
        EXPECT_EQ(run.code, 0) << command;
        EXPECT_NE(run.out.find("usage: velvpack"), std::string::npos) << command;
    }
    // An archive whose name starts with '-'.
    std::string dir = MakeTempDir();
    // The member's name starts with '-' too, so that the extraction below has two arguments that
    // look like options.
    WriteFile(dir + "/-a.rar", RarFixture().Stored("-m.txt", "dash\n").Build());
    // The tool has to run in that folder: with a path in front, the argument would no longer start
    // with '-'.
    const std::string in = "cd " + ShellQuote(dir) + " && ";
    EXPECT_EQ(RunCommand(in + CommandLine(VELVPACK_PROGRAM, {"test", "--", "-a.rar"})).status, 0);
    EXPECT_EQ(RunCommand(in + CommandLine(VELVPACK_PROGRAM, {"list", "--", "-a.rar"})).status, 0);
    // The "--" covers all that follows it, the member's name as well as the archive's.
    CommandResult extract = RunCommand(in + CommandLine(VELVPACK_PROGRAM, {"extract", "--", "-a.rar", "-m.txt"}));
    EXPECT_EQ(extract.status, 0);
    EXPECT_EQ(extract.output, "dash\n");
}

}  // namespace
