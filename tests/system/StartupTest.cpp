// Start-up, the ways out of the program and the crash report.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "TestSupport.h"
#include "platform/win32/windows.h"
#include "system/System.h"

namespace {

// The leading newline leaves an empty line after the exception's name. A comparison with a single
// log line skips it with kNotice + 1.
const char kNotice[] = "\nThis program has hit a critical error.  Please notify the author with the above information.";

// Volatile operands make the division really happen at run time instead of being folded or
// removed.
__attribute__((no_sanitize("undefined"))) void DivideInTimer(uint32_t) {
    volatile int zero = 0;
    volatile int result = 10 / zero;
    (void)result;
}

[[noreturn]] void RunDividingTimer(const std::string& logPath) {
    // Calls SYS_Init directly because this run needs a log file of its own, which the parent reads
    // once the child has ended.
    SYS_Init(logPath.c_str(), false);
    SYS_AddTimer(DivideInTimer, 0);
    SYS_SetActive(1);
    SYS_Run();
}

}  // namespace

TEST(Startup, DivisionByZeroInATimerEndsWithTheCrashReportAndStatusOne) {
    std::string log = MakeTempDir() + "/crash.log";
    EXPECT_EXIT(RunDividingTimer(log), testing::ExitedWithCode(1),
                "Error occured!: Fatal Exception: Integer Divide By Zero\n\nThis program has hit a critical error");
    std::vector<std::string> lines = ReadLines(log);
    // Three heading lines and the five checked below are the least the log can hold.
    ASSERT_GE(lines.size(), 8u);
    // The report is searched for, not expected at a fixed line, so other lines may come before it.
    size_t at = 0;
    while (at < lines.size() && lines[at].find("Error occured! : ") == std::string::npos) at++;
    // Also fails when the search found nothing, and keeps the indexes up to at + 4 within the
    // list.
    ASSERT_LT(at + 4, lines.size());
    EXPECT_EQ(lines[at].substr(9), "]: Error occured! : Fatal Exception: Integer Divide By Zero");
    EXPECT_EQ(lines[at + 1], "");
    EXPECT_EQ(lines[at + 2], std::string(kNotice + 1));
    // The report itself ends with a newline and the log adds another, which leaves this line
    // empty.
    EXPECT_EQ(lines[at + 3], "");
    EXPECT_EQ(lines[at + 4].substr(9), "]: Quiting");
}

TEST(Startup, ExceptionCodesNameTheirExceptionOrShowLowerCaseHex) {
    EnsureEngine();
    EXPECT_EQ(FatalText([] { SYS_ReportException(EXCEPTION_ACCESS_VIOLATION); }),
              std::string("Fatal Exception: Access Violation\n") + kNotice + "\n");
    EXPECT_EQ(FatalText([] { SYS_ReportException(EXCEPTION_FLT_OVERFLOW); }),
              std::string("Fatal Exception: Float Overflow\n") + kNotice + "\n");
    EXPECT_EQ(FatalText([] { SYS_ReportException(0xE06D7363u); }),
              std::string("Fatal Exception: Unknown: e06d7363\n") + kNotice + "\n");
    // Unknown codes are printed without leading zeros: 0x1A becomes "1a", not "0000001a".
    EXPECT_EQ(FatalText([] { SYS_ReportException(0x1Au); }),
              std::string("Fatal Exception: Unknown: 1a\n") + kNotice + "\n");
}

TEST(Startup, QuitEndsWithStatusZeroAndAFatalErrorWithOne) {
    EnsureEngine();
    // Both calls end the process, so each runs in a child of its own.
    EXPECT_EXIT(SYS_Quit(), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(SYS_Error("Failed to init opengl window"), testing::ExitedWithCode(1),
                "Error occured!: Failed to init opengl window");
}

TEST(Startup, WithoutALogNameNothingIsWritten) {
    // The child alone changes to this directory, so the parent's working directory stays as it
    // was. Status 3 sets a failed chdir apart from the expected 0.
    std::string directory = MakeTempDir();
    EXPECT_EXIT(
        {
            if (chdir(directory.c_str()) != 0) exit(3);
            SYS_Init(nullptr, false);
            SYS_Log("dropped");
            SYS_Quit();
        },
        testing::ExitedWithCode(0), "");
    EXPECT_EQ(ReadLines(directory + "/Debug.log").size(), 0u);
    // Removing a directory works only when it is empty, so this catches a file of any name, not
    // just Debug.log.
    EXPECT_EQ(rmdir(directory.c_str()), 0) << "the directory is not empty";
}

TEST(Startup, ALogThatCannotBeCreatedIsPromptedAndStaysOff) {
    EnsureEngine();
    ScopedEnv answer("VELVANOR_MESSAGEBOX", "no");
    // The parent directory does not exist, so the file cannot be opened.
    Outcome outcome = RunEngine([] { SYS_CreateLog("/no/such/dir/x.log"); });
    EXPECT_EQ(outcome.stderrText, "Error occured!: Can't create log file /no/such/dir/x.log\nExit the programm?\n");
    EXPECT_FALSE(outcome.exited);
    // Logging must remain callable after the failure and simply drop the text.
    SYS_Log("goes nowhere");
}
