// The log file, the error routines and the text helpers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>

#include "TestSupport.h"
#include "platform/win32/windows.h"
#include "system/System.h"

namespace {

// Gives each test its own log path but does not open the log, so a test can also check what
// happens before one exists. TearDown closes it because the open log belongs to the engine, not to
// the fixture.
class Log : public testing::Test {
protected:
    void SetUp() override {
        EnsureEngine();
        m_path = MakeTempDir() + "/test.log";
    }
    void TearDown() override { SYS_CloseLog(); }
    std::string m_path;
};

// In "[hh:mm:ss]: text" the hour starts at offset 1, the minute at 4 and the second at 7. The
// tests below use offset 9 to start at the closing bracket and 12 to start at the text.
int HourOfStamp(const std::string& line) { return std::stoi(line.substr(1, 2)); }

// "[hh:mm:ss]: ..." as the second of the day.
int SecondOfStamp(const std::string& line) {
    // For example, "[01:02:03]" gives 3600 + 120 + 3 = 3723.
    return HourOfStamp(line) * 3600 + std::stoi(line.substr(4, 2)) * 60 + std::stoi(line.substr(7, 2));
}

int HourOfCreation(const std::string& line) {
    // "Log file created at Www Mmm dd hh:mm:ss yyyy"
    int hour = -1;
    // The starred fields skip the weekday, the month and the day. If the line has another form,
    // hour stays -1.
    sscanf(line.c_str(), "Log file created at %*s %*s %*d %d:", &hour);
    return hour;
}

}  // namespace

TEST_F(Log, CreationLineInLocalTimeStampedLinesInUtc) {
    // In this notation a positive offset lies west of Greenwich: local time is five hours behind
    // UTC.
    ScopedEnv zone("TZ", "XST+5");
    tzset();
    SYS_CreateLog(m_path.c_str());
    SYS_Log("value %d and %s", 42, "text");
    std::vector<std::string> lines = ReadLines(m_path);
    tzset();
    // A new log begins with three lines: the creation time, the version and an empty one. The
    // first logged line is therefore lines[3] throughout this file.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].rfind("Log file created at ", 0), 0u);
    EXPECT_EQ(lines[1], "SDK_VERSION v0.01 (c) the Velvanor developers");
    EXPECT_EQ(lines[2], "");
    ASSERT_EQ(lines[3].size(), std::string("[00:00:00]: value 42 and text").size());
    EXPECT_EQ(lines[3].substr(9), "]: value 42 and text");
    // Adding 24 before the remainder covers midnight: 22 local time is 3 UTC, and (3 - 22 + 24) %
    // 24 is 5.
    EXPECT_EQ((HourOfStamp(lines[3]) - HourOfCreation(lines[0]) + 24) % 24, 5);
}

TEST_F(Log, NothingIsWrittenWhileLoggingIsOff) {
    SYS_Log("before any log");
    EXPECT_FALSE(FileExists(m_path));
    SYS_CreateLog(m_path.c_str());
    SYS_CloseLog();
    // Read after the log is closed, so the comparison at the end covers only what the later calls
    // might add.
    std::string closed = ReadFile(m_path);
    SYS_Log("after closing");
    SYS_CreateLog(nullptr);
    SYS_Log("with no name");
    EXPECT_EQ(ReadFile(m_path), closed);
}

TEST_F(Log, PromptAnsweredNoReturnsAndLogsTheQuestionOnItsOwnLine) {
    ScopedEnv answer("VELVANOR_MESSAGEBOX", "no");
    SYS_CreateLog(m_path.c_str());
    Outcome outcome = RunEngine([] { SYS_ErrorPrompt("Part %d failed", 7); });
    EXPECT_FALSE(outcome.exited);
    EXPECT_EQ(outcome.stderrText, "Error occured!: Part 7 failed\nExit the programm?\n");
    std::vector<std::string> lines = ReadLines(m_path);
    // Three heading lines and two from the prompt. The newline inside the message starts a second
    // line, which has no stamp of its own.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[3].substr(9), "]: Error occured! : Part 7 failed");
    EXPECT_EQ(lines[4], "Exit the programm?");
}

// Work for the main thread: its lines are kept, in their order,
// until the main thread writes them, on a helper or on the main thread.
TEST_F(Log, DeferredWorkKeepsItsLinesUntilTheyAreWritten) {
    SYS_CreateLog(m_path.c_str());
    SYS_Log("before");
    auto work = [](void*) {
        SYS_Log("aside %d", 1);
        SYS_Log("aside %d", 2);
    };
    // An empty store is a null pointer with both numbers zero; the tests start each one this way.
    SYS_KEPTLINES aside = {nullptr, 0, 0}, here = {nullptr, 0, 0};
    int done = 0;
    std::thread helper([&] { done = SYS_RunDeferred(work, nullptr, &aside); });
    helper.join();
    EXPECT_EQ(done, 1);
    // On the main thread the work runs within this call too, but its lines are still held back.
    EXPECT_EQ(SYS_RunDeferred(work, nullptr, &here), 1);
    SYS_Log("main");
    // Three heading lines, "before" and "main"; the four "aside" lines are still kept. Writing
    // both stores brings the total to 9.
    EXPECT_EQ(ReadLines(m_path).size(), 5u);
    SYS_WriteKeptLines(&aside);
    SYS_WriteKeptLines(&here);
    // Writing the lines also empties the store, so no SYS_FreeKeptLines follows here.
    EXPECT_EQ(aside.pszLines, nullptr);
    EXPECT_EQ(aside.nLength, 0u);
    std::vector<std::string> lines = ReadLines(m_path);
    ASSERT_EQ(lines.size(), 9u);
    const char* expected[] = {"before", "main", "aside 1", "aside 2", "aside 1", "aside 2"};
    for (size_t i = 0; i < 6; i++) EXPECT_EQ(lines[3 + i].substr(9), std::string("]: ") + expected[i]);
}

// Kept lines are stamped when they are written, not when they were kept:
// the stamps never go back, however long the lines waited.
TEST_F(Log, KeptLinesAreStampedWhenWritten) {
    SYS_CreateLog(m_path.c_str());
    SYS_KEPTLINES log = {nullptr, 0, 0};
    ASSERT_EQ(SYS_RunDeferred([](void*) { SYS_Log("kept"); }, nullptr, &log), 1);
    // Waits until the clock shows a new second. A stamp taken when the line was kept would then be
    // older than that of "main", and the difference checked below would wrap to a large number: -1
    // becomes 86399. Adding 86400 also allows for midnight falling between the two lines.
    const time_t kept = time(nullptr);
    while (time(nullptr) == kept) usleep(10000);
    SYS_Log("main");
    SYS_WriteKeptLines(&log);
    std::vector<std::string> lines = ReadLines(m_path);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[3].substr(9), "]: main");
    EXPECT_EQ(lines[4].substr(9), "]: kept");
    // The written line's stamp is the main line's or a second later.
    EXPECT_LT((SecondOfStamp(lines[4]) - SecondOfStamp(lines[3]) + 86400) % 86400, 2) << lines[3] << "\n" << lines[4];
}

// An error ends deferred work at once: no box, no exit, no line of its own;
// the lines before it stay kept, and the thread logs as usual
// afterwards.
TEST_F(Log, AnErrorEndsDeferredWorkQuietly) {
    // Were a box shown after all, this answer would end the program, and outcome.exited would
    // reveal it.
    ScopedEnv answer("VELVANOR_MESSAGEBOX", "yes");
    struct Case {
        const char* what;
        void (*error)();
    } cases[] = {
        {"fatal error", [] { SYS_Error("broke %d", 1); }},
        {"question", [] { SYS_ErrorPrompt("asks %d", 2); }},
        {"assertion", [] { SYS_ASSERT(false); }},
        {"system error", [] { SYS_ErrorLast("last %d", 3); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Creating the log starts the same file afresh, which is why each case expects four lines
        // again and not a growing number.
        SYS_CreateLog(m_path.c_str());
        SYS_KEPTLINES kept = {nullptr, 0, 0};
        int done = -1;
        Outcome outcome = RunEngine([&] {
            std::thread helper([&] {
                done = SYS_RunDeferred(
                    [](void* error) {
                        SYS_Log("first");
                        // The error does not return here: "never" turns up neither in the kept
                        // lines nor in the log.
                        reinterpret_cast<void (*)()>(error)();
                        SYS_Log("never");
                    },
                    reinterpret_cast<void*>(c.error), &kept);
                // Runs on the same helper thread, to show that the thread has left the deferred
                // state and writes directly to the log again.
                SYS_Log("after");
            });
            helper.join();
        });
        // 0 means that the work was cut short; the starting value -1 shows that the call did
        // return.
        EXPECT_EQ(done, 0);
        EXPECT_FALSE(outcome.exited);
        EXPECT_EQ(outcome.stderrText, "");
        // The length 6 takes in the terminating zero: a kept line is stored with its terminator
        // and without a stamp.
        EXPECT_EQ(std::string(kept.pszLines, kept.nLength), std::string("first", 6));
        // These lines are never written, so the store has to be released explicitly.
        SYS_FreeKeptLines(&kept);
        std::vector<std::string> lines = ReadLines(m_path);
        ASSERT_EQ(lines.size(), 4u);
        EXPECT_EQ(lines[3].substr(9), "]: after");
    }
}

TEST_F(Log, LongTextsAreCutToTheBuffer) {
    SYS_CreateLog(m_path.c_str());
    std::string longText(2000, 'x');
    SYS_Log("%s", longText.c_str());
    // One character of SYS_TEXT_SIZE goes to the terminating zero. The stamp does not count
    // towards the limit, so it is skipped first.
    EXPECT_EQ(ReadLines(m_path)[3].substr(12), std::string(SYS_TEXT_SIZE - 1, 'x'));
    EXPECT_EQ(std::string(SYS_Format("%s", longText.c_str())), std::string(SYS_TEXT_SIZE - 1, 'x'));
    ScopedEnv answer("VELVANOR_MESSAGEBOX", "no");
    Outcome outcome = RunEngine([&] { SYS_ErrorPrompt("%s", longText.c_str()); });
    // The limit holds for message and question together; the final 1 is the newline after the box
    // text. The message gives way, so the question below is still complete.
    EXPECT_EQ(outcome.stderrText.size(), std::string("Error occured!: ").size() + SYS_TEXT_SIZE - 1 + 1);
    EXPECT_NE(outcome.stderrText.find("x\nExit the programm?\n"), std::string::npos);
}

TEST_F(Log, FormatMayQuoteItsOwnBuffer) {
    char* first = SYS_Format("%s-%d", "abc", 1);
    // The argument is the result of the previous call, so it must be read completely before the
    // new text replaces it.
    EXPECT_STREQ(SYS_Format("[%s]", first), "[abc-1]");
}

TEST_F(Log, DebugPrintWithTheConsoleClosedWritesNothing) {
    SYS_CreateLog(m_path.c_str());
    SYS_DebugPrint("not shown %d", 1);
    EXPECT_EQ(ReadLines(m_path).size(), 3u);
}

TEST_F(Log, DebugPrintWithTheConsoleOpenLogsAndPrints) {
    SYS_CreateLog(m_path.c_str());
    SYS_OpenConsole();
    // Capturing begins after the console is opened, so whatever the opening prints stays out of
    // the comparison.
    testing::internal::CaptureStdout();
    SYS_DebugPrint("shown %d", 2);
    std::string printed = testing::internal::GetCapturedStdout();
    SYS_CloseConsole();
    EXPECT_NE(printed.find("shown 2\n"), std::string::npos);
    EXPECT_EQ(ReadLines(m_path)[3].substr(9), "]: Debug con: shown 2");
}

TEST(Errors, FatalTextsReachTheBoxAndEndWithStatusOne) {
    EnsureEngine();
    Outcome outcome = RunEngine([] { SYS_Error("Thing %s", "broke"); });
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.code, 1);
    EXPECT_EQ(outcome.ErrorText(), "Thing broke");
    EXPECT_EQ(FatalText([] { SYS_Assert(0, "src\\Sys_FileDisk", 126); }),
              "Assertion failed! -> File src\\Sys_FileDisk, Line 126");
    // A condition that holds simply returns.
    EXPECT_EQ(RunEngine([] { SYS_Assert(1, "x", 1); }).exited, false);
    // SYS_ErrorLast adds the system's text for the last error to its own, so the error is set just
    // before the call. The line break at the end is part of the system's text.
    SetLastError(ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(FatalText([] { SYS_ErrorLast("CWnd->SetIcon::SetClassLong()"); }),
              "CWnd->SetIcon::SetClassLong(): The system cannot find the file specified.\r\n");
}

TEST(Errors, PromptAnsweredYesEndsTheProgram) {
    EnsureEngine();
    ScopedEnv answer("VELVANOR_MESSAGEBOX", "yes");
    Outcome outcome = RunEngine([] { SYS_ErrorPrompt("Again"); });
    EXPECT_TRUE(outcome.exited);
    EXPECT_EQ(outcome.code, 1);
}

TEST(Strings, StrDupCopiesAndGivesNullForNothing) {
    EXPECT_EQ(SYS_StrDup(nullptr), nullptr);
    // An empty string gives null just as a null pointer does, so a caller cannot tell the two
    // apart by the result.
    EXPECT_EQ(SYS_StrDup(""), nullptr);
    const char* original = "velv.rar";
    char* copy = SYS_StrDup(original);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, original);
    EXPECT_STREQ(copy, original);
    // The copy belongs to the caller and is released with free, not delete.
    free(copy);
}
