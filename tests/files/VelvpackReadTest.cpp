// velvpack list, extract and test, run as a user runs them: on the real
// archives of the conformance corpus and on archives the tests make.
#include <gtest/gtest.h>

#include <map>

#include "Commands.h"
#include "RarTestSupport.h"
#include "TestSupport.h"

namespace {

struct ToolRun {
    int code;
    std::string out, err;
};

ToolRun Velvpack(const std::vector<std::string>& args) {
    static const std::string err = MakeTempDir() + "/err";
    const CommandResult run = RunCommand(CommandLine(VELVPACK_PROGRAM, args) + " 2>" + ShellQuote(err));
    return {run.status, run.output, ReadFile(err)};
}

// ---------------------------------------------------------------------------
// The corpus: what its README says each archive must give.

struct Conformance {
    const char* archive;
    const char* password;  // null: none given (and no setting)
    int code;
    const char* lines;  // the lines of `velvpack test`, without the reasons of failures
    std::map<std::string, std::string> contents;  // member, expected bytes ("@etalon": etalon.bin)
};

std::string WithoutReasons(const std::string& out) {
    std::string result;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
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
    ScopedEnv noSetting("VELVANOR_PACK_PASSWORD", "");
    const std::string etalon = "@etalon";
    const Conformance cases[] = {
        {"test_v2.rar", nullptr, 0,
         "p0.bin  16384  OK\np1.bin  16384  OK\np2.bin  16384  OK\np3.bin  16384  OK\np4.bin  16384  OK\n"
         "p5.bin  16384  OK\npMM.bin  16384  OK\n",
         {{"p0.bin", etalon}, {"p1.bin", etalon}, {"p2.bin", etalon}, {"p3.bin", etalon}, {"p4.bin", etalon},
          {"p5.bin", etalon}, {"pMM.bin", etalon}}},
        {"test_v2solid5.rar", nullptr, 0, "p5.bin  16384  OK\np5_solid.bin  16384  OK\n",
         {{"p5.bin", etalon}, {"p5_solid.bin", etalon}}},
        {"rar202-comment-psw.rar", "password", 0, "FILE1.TXT  7  OK\nFILE2.TXT  7  OK\n",
         {{"FILE1.TXT", "file1\r\n"}, {"FILE2.TXT", "file2\r\n"}}},
        {"rar202-comment-psw.rar", nullptr, 1, "FILE1.TXT  7  FAILED\nFILE2.TXT  7  FAILED\n", {}},
        {"rar202-comment-psw.rar", "passwort", 1, "FILE1.TXT  7  FAILED\nFILE2.TXT  7  FAILED\n", {}},
        {"rar202-comment-nopsw.rar", nullptr, 0, "FILE1.TXT  7  OK\nFILE2.TXT  7  OK\n",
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
        if (c.password) args.insert(args.end(), {"-p", c.password});
        args.push_back(archive);
        ToolRun run = Velvpack(args);
        EXPECT_EQ(run.code, c.code) << c.archive << "\n" << run.err;
        EXPECT_EQ(WithoutReasons(run.out), c.lines) << c.archive;
        for (const auto& [member, bytes] : c.contents) {
            args[0] = "extract";
            args.push_back(member);
            ToolRun extract = Velvpack(args);
            args.pop_back();
            EXPECT_EQ(extract.code, 0) << c.archive << " " << member << "\n" << extract.err;
            EXPECT_TRUE(extract.out == (bytes == etalon ? etalonBytes : bytes)) << c.archive << " " << member;
        }
    }
    EXPECT_NE(Velvpack({"test", dir + "/testfile.rar5.rar"}).err.find("not a RAR 2.x archive"), std::string::npos);
    EXPECT_NE(Velvpack({"test", dir + "/seektest.rar"}).out.find("FAILED (unsupported unpack version)"),
              std::string::npos);
}

// ---------------------------------------------------------------------------
// The commands on archives of our own

class VelvpackRead : public testing::Test {
protected:
    static void SetUpTestSuite() {
        CodedMember coded;
        coded.Lit("compressed member ").Match(30, 18).Lit("end\n");
        s_coded = coded.Data();
        FixtureMember secret("secret.txt", "secret text\n");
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
    for (const char* text : {"dir\\plain.txt", "coded.bin", "secret.txt", "stored", "3 members"})
        EXPECT_NE(run.out.find(text), std::string::npos) << text << "\n" << run.out;
    EXPECT_NE(run.out.find("E   secret.txt"), std::string::npos) << run.out;
}

TEST_F(VelvpackRead, Extract) {
    ToolRun run = Velvpack({"extract", s_archive, "DIR/PLAIN.TXT"});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "plain text\n");
    EXPECT_EQ(Velvpack({"extract", s_archive, "coded.bin"}).out, s_coded);
    std::string out = WriteTemp("extracted.txt", "");
    run = Velvpack({"extract", "-p", "opensesame", s_archive, "secret.txt", out});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(ReadFile(out), "secret text\n");
    // The password setting stands in for -p.
    ScopedEnv setting("VELVANOR_PACK_PASSWORD", "opensesame");
    EXPECT_EQ(Velvpack({"extract", s_archive, "secret.txt"}).out, "secret text\n");
}

TEST_F(VelvpackRead, Failures) {
    ScopedEnv setting("VELVANOR_PACK_PASSWORD", "settingsecret");
    std::string untouched = WriteTemp("untouched.txt", "keep");
    std::string truncated = WriteTemp("truncated.rar", ReadFile(s_archive).substr(0, 150));
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string err;
    } cases[] = {
        {{"test", s_archive + ".missing"}, 1, "velvpack: cannot open " + s_archive + ".missing: No such file or directory\n"},
        {{"extract", s_archive, "nothing.txt"}, 1, "velvpack: " + s_archive + ": no member named nothing.txt\n"},
        {{"extract", "-p", "wrongsecret", s_archive, "secret.txt", untouched}, 1,
         "velvpack: " + s_archive + ": secret.txt: wrong password or damaged data\n"},
        {{"extract", s_archive, "secret.txt"}, 1, "velvpack: " + s_archive + ": secret.txt: wrong password or damaged data\n"},
        {{"list", WriteTemp("text.rar", "just some text")}, 1, "velvpack: " + WriteTemp("text.rar", "just some text") +
                                                                   ": not a RAR 2.x archive\n"},
        {{"test", truncated}, 1,
         "velvpack: " + truncated + ": damaged archive (breaks off after 2 members)\nvelvpack: " + truncated +
             ": 1 of 2 members failed\n"},
        {{"extract", s_archive}, 2, "velvpack extract: wrong number of arguments (see velvpack without arguments)\n"},
        {{"list", "-x", s_archive}, 2, "velvpack list: unknown option '-x'\n"},
    };
    for (const Case& c : cases) {
        ToolRun run = Velvpack(c.args);
        EXPECT_EQ(run.code, c.code) << c.args[0] << " " << c.args[1];
        EXPECT_EQ(run.err, c.err);
        // No password ever reaches the output.
        for (const char* secret : {"settingsecret", "wrongsecret"}) {
            EXPECT_EQ(run.out.find(secret), std::string::npos);
            EXPECT_EQ(run.err.find(secret), std::string::npos);
        }
    }
    EXPECT_EQ(ReadFile(untouched), "keep");
}

TEST_F(VelvpackRead, TestCommand) {
    ToolRun run = Velvpack({"test", "-p", "opensesame", s_archive});
    EXPECT_EQ(run.code, 0) << run.err;
    EXPECT_EQ(run.out, "dir\\plain.txt  11  OK\ncoded.bin  " + std::to_string(s_coded.size()) +
                           "  OK\nsecret.txt  12  OK\n");
    run = Velvpack({"test", "-p", "", s_archive});
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.out.find("secret.txt  12  FAILED (encrypted, no password)"), std::string::npos) << run.out;
    EXPECT_EQ(run.err, "velvpack: " + s_archive + ": 1 of 3 members failed\n");
    // The scrambled form reads the same.
    std::string scrambled = WriteTemp("tool-scrambled.rar", Scramble(ReadFile(s_archive)));
    EXPECT_EQ(Velvpack({"test", "-p", "opensesame", scrambled}).out, Velvpack({"test", "-p", "opensesame", s_archive}).out);
    EXPECT_EQ(Velvpack({"extract", scrambled, "coded.bin"}).out, s_coded);
}

// Members whose names the name rule cannot tell apart are each tested
// themselves: a damaged second one is not reported by the first one's result.
TEST(VelvpackTestCommand, MembersAlikeByNameAreEachTested) {
    FixtureMember damaged("PICS/1.JPG", "the second");
    damaged.corruptCRC = true;
    FixtureMember sound("pics_1.jpg", "the third");
    std::string archive =
        WriteTemp("alike.rar", RarFixture().Stored("pics\\1.jpg", "the first").Add(damaged).Add(sound).Build());
    ToolRun run = Velvpack({"test", archive});
    EXPECT_EQ(run.code, 1);
    EXPECT_EQ(run.out, "pics\\1.jpg  9  OK\nPICS/1.JPG  10  FAILED (damaged data)\npics_1.jpg  9  OK\n");
    EXPECT_EQ(run.err, "velvpack: " + archive + ": 1 of 3 members failed\n");
}

}  // namespace
