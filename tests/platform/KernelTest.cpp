// The kernel part of the win32 layer: clocks, events, threads, last-error
// texts and message boxes with their setting.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>

#include "TestSupport.h"
#include "platform/win32/windows.h"

// The fake time is 0xFFFFFFFF + 6 = 0x100000005 milliseconds. The two 32-bit clocks keep only the
// low half, 5, while the 64-bit performance counter must still give the whole value.
TEST(Clock, TickCountWrapsAfter32Bits) {
    FakeClock clock(0xFFFFFFFFull + 6);
    EXPECT_EQ(GetTickCount(), 5u);
    EXPECT_EQ(timeGetTime(), 5u);
    LARGE_INTEGER count, frequency;
    ASSERT_TRUE(QueryPerformanceCounter(&count));
    ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
    // Dividing the frequency by 1000 gives counts per millisecond, so the quotient is in
    // milliseconds whatever frequency the layer reports, provided it is at least 1000.
    EXPECT_EQ(count.QuadPart / (frequency.QuadPart / 1000), static_cast<int64_t>(0xFFFFFFFFull + 6));
}

TEST(Events, AutoResetReleasesOneWaitManualResetStaysSignalled) {
    HANDLE autoEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE manualEvent = CreateEventA(nullptr, TRUE, TRUE, nullptr);
    ASSERT_TRUE(autoEvent && manualEvent);
    EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_TIMEOUT);
    ASSERT_TRUE(SetEvent(autoEvent));
    // The event is already set, so this wait returns at once despite INFINITE. It also uses up the
    // signal, which is why the next wait times out.
    EXPECT_EQ(WaitForSingleObject(autoEvent, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(autoEvent, 5), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(manualEvent, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(manualEvent, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(CloseHandle(autoEvent));
    EXPECT_TRUE(CloseHandle(manualEvent));
    EXPECT_FALSE(CloseHandle(autoEvent));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_FAILED);
}

namespace {

std::atomic<int> g_threadValue{0};

// The value is stored before the event is set, so whoever wakes from the event is sure to read 42.
DWORD SignalFromThread(LPVOID parameter) {
    g_threadValue = 42;
    SetEvent(parameter);
    return 0;
}

}  // namespace

TEST(Threads, ThreadRunsItsBodyAndCloseWaitsForIt) {
    HANDLE done = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, SignalFromThread, done, 0, nullptr);
    ASSERT_NE(thread, nullptr);
    EXPECT_TRUE(SetThreadPriority(thread, THREAD_PRIORITY_NORMAL));
    // ResumeThread returns the previous suspend count. The thread was created with flags 0, so it
    // was never suspended and the count is 0.
    EXPECT_EQ(ResumeThread(thread), 0u);
    EXPECT_EQ(WaitForSingleObject(done, INFINITE), WAIT_OBJECT_0);
    EXPECT_EQ(g_threadValue, 42);
    EXPECT_TRUE(CloseHandle(thread));
    EXPECT_TRUE(CloseHandle(done));
    EXPECT_FALSE(SetThreadPriority(thread, THREAD_PRIORITY_NORMAL));
}

TEST(LastError, SystemTextEndsWithCarriageReturnLineFeed) {
    char* text = nullptr;
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument is really the address of a pointer
    // that the call fills in, hence the cast. The caller owns that text and must release it with
    // LocalFree, which returns null on success.
    DWORD length =
        FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_FILE_NOT_FOUND,
                       MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), reinterpret_cast<LPSTR>(&text), 0, nullptr);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "The system cannot find the file specified.\r\n");
    EXPECT_EQ(length, strlen(text));
    EXPECT_EQ(LocalFree(text), nullptr);
    EXPECT_FALSE(SetCurrentDirectoryA("/no/such/directory/here"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

struct BoxCase {
    const char* setting;
    const char* display;
    UINT type;
    int answer;
    bool taken;  // standard error says that the answer was taken for no one
};

// Standard input from /dev/null while it lives: no one at a terminal.
class NoTerminal {
public:
    // The duplicate keeps the real standard input open while descriptor 0 points elsewhere; the
    // destructor needs it to put the input back.
    NoTerminal() : m_saved(dup(STDIN_FILENO)) {
        int null = open("/dev/null", O_RDONLY);
        dup2(null, STDIN_FILENO);
        close(null);
    }
    ~NoTerminal() {
        dup2(m_saved, STDIN_FILENO);
        close(m_saved);
    }
    // A copy would restore and close the same saved descriptor a second time.
    NoTerminal(const NoTerminal&) = delete;
    NoTerminal& operator=(const NoTerminal&) = delete;

private:
    int m_saved;
};

// A display that no server answers: the box cannot be shown.
const char kNoServer[] = ":4242";

class MessageBoxAnswers : public testing::TestWithParam<BoxCase> {};

TEST_P(MessageBoxAnswers, AnswerFollowsSettingThenDisplay) {
    const BoxCase& box = GetParam();
    ScopedEnv setting("VELVANOR_MESSAGEBOX", box.setting);
    ScopedEnv display("DISPLAY", box.display);
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    NoTerminal noTerminal;
    // Capture starts right before the call and ends right after it, so the exact comparison below
    // sees only what the box wrote.
    testing::internal::CaptureStderr();
    int answer = MessageBoxA(nullptr, "Line one\nline two", "Caption", box.type);
    std::string written = testing::internal::GetCapturedStderr();
    EXPECT_EQ(answer, box.answer);
    // The caption and text are expected in every case, even when the setting supplies the answer.
    std::string expected = "Caption: Line one\nline two\n";
    if (box.taken) expected += "Caption: answered Yes (no box could be shown and no terminal to ask)\n";
    EXPECT_EQ(written, expected);
}

// The setting is matched without regard to case and wins over a named display. An unknown word
// such as "maybe" counts as no setting. "no" cannot apply to an MB_OK box, which still returns
// IDOK, and such a box has no choice to report as taken.
INSTANTIATE_TEST_SUITE_P(Cases, MessageBoxAnswers,
                         testing::Values(BoxCase{"yes", nullptr, MB_YESNO, IDYES, false},
                                         BoxCase{"no", nullptr, MB_YESNO, IDNO, false},
                                         BoxCase{"NO", ":99", MB_YESNO | MB_ICONERROR, IDNO, false},
                                         BoxCase{"no", nullptr, MB_OK, IDOK, false},
                                         BoxCase{nullptr, nullptr, MB_YESNO, IDYES, true},
                                         BoxCase{"maybe", nullptr, MB_YESNO, IDYES, true},
                                         BoxCase{nullptr, kNoServer, MB_YESNO | MB_ICONWARNING, IDYES, true},
                                         BoxCase{nullptr, kNoServer, MB_OK | MB_ICONERROR, IDOK, false},
                                         BoxCase{nullptr, nullptr, MB_OK | MB_ICONERROR, IDOK, false}));

// What a person at a terminal sees and types, for a yes/no box that the
// display cannot show: the answer, and everything the terminal showed.
struct Asked {
    // Stays -1 if the fork fails or the child does not exit normally; an exit status is never
    // negative, so it cannot be mistaken for an answer.
    int answer = -1;
    std::string shown;
};

// A box seam that answers No to every box.
int AnswerNo(const char*, const char*, UINT) { return IDNO; }

// Forks a child whose standard streams are a new pseudo-terminal. The child shows the box and
// hands the answer back as its exit status, while the parent plays the person at the other end.
Asked AskAtTerminal(const char* typed, PLAT_BOXHANDLER seam = nullptr) {
    Asked asked;
    int terminal = -1;
    pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) {
        // These changes touch only the child's environment, so nothing has to be restored in the
        // test process.
        setenv("DISPLAY", kNoServer, 1);
        unsetenv("WAYLAND_DISPLAY");
        unsetenv("VELVANOR_MESSAGEBOX");
        PLAT_SetBoxHandler(seam);
        // _exit skips the exit handlers and static destructors inherited from the test process.
        // IDYES (6) and IDNO (7) fit in the eight bits of an exit status.
        _exit(MessageBoxA(nullptr, "Use windowed mode?", "Question", MB_YESNO | MB_ICONWARNING));
    }
    if (child < 0) return asked;
    bool sent = false;
    char buffer[256];
    for (;;) {
        pollfd ready = {terminal, POLLIN, 0};
        // The ten seconds limit each silence, not the whole exchange.
        if (poll(&ready, 1, 10000) <= 0) break;
        ssize_t got = read(terminal, buffer, sizeof(buffer));
        if (got <= 0) break;
        asked.shown.append(buffer, static_cast<size_t>(got));
        // The search covers all text so far because a prompt may arrive split over several reads.
        // The input is sent once, as a whole: for "maybe\ny\n" the second line waits in the
        // terminal until the question is repeated.
        if (!sent && asked.shown.find("[y/n]") != std::string::npos) {
            sent = true;
            if (write(terminal, typed, strlen(typed)) < 0) break;
        }
    }
    // Closing comes before waitpid: a child still waiting for input is hung up and ends, where
    // otherwise both sides could wait forever.
    close(terminal);
    int status = 0;
    if (waitpid(child, &status, 0) == child && WIFEXITED(status)) asked.answer = WEXITSTATUS(status);
    return asked;
}

TEST(MessageBoxAtTerminal, ABoxThatCannotBeShownIsAskedThere) {
    struct Case {
        const char* typed;
        int answer;
        size_t questions;
    } cases[] = {{"n\n", IDNO, 1}, {"Yes\n", IDYES, 1}, {"maybe\ny\n", IDYES, 2}};
    for (const Case& c : cases) {
        Asked asked = AskAtTerminal(c.typed);
        EXPECT_EQ(asked.answer, c.answer) << c.typed << asked.shown;
        EXPECT_NE(asked.shown.find("Question: Use windowed mode?"), std::string::npos) << asked.shown;
        size_t questions = 0;
        // Counts the prompts; starting again at one past the last match keeps the same one from
        // being found twice.
        for (size_t at = asked.shown.find("Question [y/n]"); at != std::string::npos;
             at = asked.shown.find("Question [y/n]", at + 1))
            questions++;
        EXPECT_EQ(questions, c.questions) << asked.shown;
        EXPECT_EQ(asked.shown.find("answered"), std::string::npos) << asked.shown;
    }
}

// What would wait for a person is answered by the box seam: the terminal
// shows the caption and text, and is never asked.
TEST(MessageBoxAtTerminal, TheBoxSeamAnswersInsteadOfThePerson) {
    // The typed "y" would give IDYES if the terminal were asked, so IDNO can only come from the
    // seam.
    Asked asked = AskAtTerminal("y\n", AnswerNo);
    EXPECT_EQ(asked.answer, IDNO) << asked.shown;
    EXPECT_NE(asked.shown.find("Question: Use windowed mode?"), std::string::npos) << asked.shown;
    EXPECT_EQ(asked.shown.find("[y/n]"), std::string::npos) << asked.shown;
}

// Unwinding destroys the trap before the catch body runs, so the later PLAT_Exit(4) really ends
// its process, which EXPECT_EXIT keeps apart from the test's own.
TEST(ExitSeam, HandlerSeesTheCodeAndNormalExitUsesIt) {
    int seen = -1;
    try {
        ExitTrap trap;
        PLAT_Exit(3);
    } catch (const ExitRequest& request) {
        seen = request.code;
    }
    EXPECT_EQ(seen, 3);
    EXPECT_EXIT(PLAT_Exit(4), testing::ExitedWithCode(4), "");
}
