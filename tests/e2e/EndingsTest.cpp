// Ways the program is ended from outside: its display going away at any
// moment of the show's start (the test's own Xvfb, killed), and a hang-up,
// which ends the show and a capture as a termination request does.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ProgramRunner.h"
#include "TestSupport.h"

namespace {

// Far more than any run needs: a program that is not done by then hangs.
const int kEndWait = 60000;
const int kStartWait = 60000;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) count++;
    return count;
}

// An Xvfb screen of the test's own (800 x 600, the show's full-screen
// mode) on a free display number, which it can kill.
class PrivateDisplay {
public:
    PrivateDisplay() {
        int ready[2];
        if (pipe(ready) != 0) return;
        m_pid = fork();
        if (m_pid == 0) {
            close(ready[0]);
            int null = open("/dev/null", O_WRONLY);
            if (null >= 0) dup2(null, STDERR_FILENO);
            std::string fd = std::to_string(ready[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "800x600x24", "-nolisten", "tcp",
                   "-noreset", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(ready[1]);
        // Xvfb writes its display number once it takes connections.
        std::string number;
        char c;
        while (read(ready[0], &c, 1) == 1 && c != '\n') number += c;
        close(ready[0]);
        if (!number.empty()) m_number = number;
    }
    ~PrivateDisplay() { Kill(); }
    PrivateDisplay(const PrivateDisplay&) = delete;
    PrivateDisplay& operator=(const PrivateDisplay&) = delete;

    bool Ready() const { return !m_number.empty(); }
    std::string Name() const { return ":" + m_number; }

    // Ends the server at once, as a crash would, and clears what it leaves.
    void Kill() {
        if (m_pid <= 0) return;
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
        m_pid = -1;
        if (m_number.empty()) return;
        unlink(("/tmp/.X" + m_number + "-lock").c_str());
        unlink(("/tmp/.X11-unix/X" + m_number).c_str());
    }

private:
    pid_t m_pid = -1;
    std::string m_number;
};

class Endings : public testing::Test {
public:
    bool WaitForLog(const std::string& line, ProgramRunner& program) {
        return WaitFor([&] { return Contains(Log(), line) || !program.Running(); }, kStartWait) &&
               Contains(Log(), line);
    }

    // Once the pictures are in, the sound output goes on recording: the
    // main loop is drawing frames.
    bool WaitForPlaying(ProgramRunner& program) {
        if (!WaitForLog("Add TexNode(32.jpg)", program)) return false;
        const double loaded = program.RecordedSeconds();
        return WaitFor([&] { return program.RecordedSeconds() > loaded + 0.5 || !program.Running(); }, kStartWait) &&
               program.Running();
    }

protected:
    void SetUp() override {
        m_folder = MakeTempDir();
        ASSERT_TRUE(m_display.Ready());
    }

    // The show in debug mode on the test's display, with a new log.
    void StartShow(ProgramRunner& program) {
        unlink((m_folder + "/Debug.log").c_str());
        ScopedEnv display("DISPLAY", m_display.Name().c_str());
        program.Start({"-Debug"});
    }

    std::string Log() const { return ReadFile(m_folder + "/Debug.log"); }

    std::string m_folder;
    PrivateDisplay m_display;
};

// When the display goes away: before the window is there (or while it is
// made), while the pictures load, and while the show plays.
struct Moment {
    const char* name;
    bool (*reached)(Endings& test, ProgramRunner& program);
};

class DisplayLoss : public Endings, public testing::WithParamInterface<Moment> {};

}  // namespace

// One fatal error that says what happened, the orderly shutdown once (its
// "Quiting" line last in the log), and status 1: no crash report, no
// status of Xlib's own exit, no hang.
TEST_P(DisplayLoss, IsOneFatalErrorAndOneOrderlyShutdown) {
    ProgramRunner program(VELVANOR_PROGRAM, m_folder);
    StartShow(program);
    ASSERT_TRUE(GetParam().reached(*this, program)) << program.StandardError();
    m_display.Kill();
    ASSERT_EQ(program.Wait(kEndWait), 1) << program.StandardError();

    const std::string errors = program.StandardError();
    const std::string lost = "Lost the display: the connection to " + m_display.Name();
    const std::string missing = "Can't open a display: ";
    EXPECT_EQ(Count(errors, "Error occured!"), 1u) << errors;
    EXPECT_TRUE(Contains(errors, "Error occured!: " + lost) || Contains(errors, "Error occured!: " + missing))
        << errors;
    EXPECT_FALSE(Contains(errors, "X connection to")) << errors;
    EXPECT_FALSE(Contains(errors, "Fatal Exception")) << errors;

    std::vector<std::string> lines = ReadLines(m_folder + "/Debug.log");
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(Count(Log(), "]: Quiting"), 1u);
    EXPECT_EQ(lines.back().substr(9), "]: Quiting");
    EXPECT_TRUE(Contains(lines[lines.size() - 2], "]: Error occured! : " + lost) ||
                Contains(lines[lines.size() - 2], "]: Error occured! : " + missing))
        << lines[lines.size() - 2];
}

INSTANTIATE_TEST_SUITE_P(Moments, DisplayLoss,
                         testing::Values(Moment{"BeforeTheWindow",
                                                [](Endings& test, ProgramRunner& program) {
                                                    return test.WaitForLog("COpenGLDevice::SetFullScreen(", program);
                                                }},
                                         Moment{"WhileLoading",
                                                [](Endings& test, ProgramRunner& program) {
                                                    return test.WaitForLog("SYS_FILEPACK::Open( 1.jpg )", program);
                                                }},
                                         Moment{"WhilePlaying",
                                                [](Endings& test, ProgramRunner& program) {
                                                    return test.WaitForPlaying(program);
                                                }}),
                         [](const testing::TestParamInfo<Moment>& test) { return std::string(test.param.name); });

// A hang-up ends the show as a termination request does: a close request,
// the orderly shutdown and status 0.
TEST_F(Endings, AHangUpEndsTheShowAsATerminationRequestDoes) {
    for (int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal == SIGTERM ? "SIGTERM" : "SIGHUP");
        ProgramRunner program(VELVANOR_PROGRAM, m_folder);
        StartShow(program);
        ASSERT_TRUE(WaitForLog("Add TexNode(32.jpg)", program)) << program.StandardError();
        program.Signal(signal);
        EXPECT_EQ(program.Wait(kEndWait), 0) << program.StandardError();
        std::vector<std::string> lines = ReadLines(m_folder + "/Debug.log");
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().substr(9), "]: Quiting");
    }
}

// A capture that is hung up on says so, removes what it had written and
// ends with status 1, as at a termination request.
TEST_F(Endings, AHangUpEndsACaptureAndLeavesNothing) {
    ProgramRunner program(VELVANOR_PROGRAM, m_folder);
    {
        ScopedEnv display("DISPLAY", nullptr);
        program.Start({"--capture", "x.mkv", "--fps", "30", "--size", "64x48", "--to", "60"});
    }
    const std::string part = m_folder + "/x.mkv.part";
    ASSERT_TRUE(WaitFor([&] { return ReadFile(part).size() > 1000 || !program.Running(); }, kStartWait));
    ASSERT_TRUE(program.Running()) << program.StandardError();
    program.Signal(SIGHUP);
    EXPECT_EQ(program.Wait(kEndWait), 1) << program.StandardError();
    EXPECT_TRUE(Contains(program.StandardError(), "velvanor: capture: ended before its end; x.mkv was not written"))
        << program.StandardError();
    EXPECT_FALSE(FileExists(part));
    EXPECT_FALSE(FileExists(m_folder + "/x.mkv"));
}
