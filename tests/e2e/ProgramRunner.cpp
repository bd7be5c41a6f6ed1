/*
 * Launches a program in a child process and observes it from outside: stderr through a file in its
 * folder, sound through the size of a recording, pictures through screenshots of the root window.
 * Start forks and execs; Running then polls the child and keeps its exit status, which Wait
 * decodes. The free functions act on the screen as a whole and need no runner.
 */
#include "ProgramRunner.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "AssetColours.h"
#include "TestSupport.h"
#include "WindowTest.h"

extern char** environ;

namespace {

// 44100 stereo frames of two 16-bit samples each second; a recording of 88200 bytes is thus 0.5 s.
const double kBytesPerSecond = 176400.0;

// At most size bytes of what the command printed.
std::vector<unsigned char> ReadCommand(const std::string& command, size_t size) {
    const std::string output = RunCommand(command).output;
    return std::vector<unsigned char>(output.begin(), output.begin() + std::min(size, output.size()));
}

}  // namespace

ProgramRunner::ProgramRunner(const std::string& program, const std::string& folder)
    : m_program(program), m_folder(folder) {}

ProgramRunner::~ProgramRunner() {
    // Running also reaps a child that has already ended, so only a live one is killed here.
    if (m_pid > 0 && Running()) {
        kill(m_pid, SIGKILL);
        waitpid(m_pid, nullptr, 0);
    }
}

void ProgramRunner::AddEnvironment(const std::string& entry) { m_environment.push_back(entry); }

// The environment is copied at this call, so a variable the caller sets only around Start still
// reaches the program.
void ProgramRunner::Start(const std::vector<std::string>& arguments) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; entry++) environment.push_back(*entry);
    environment.push_back("SDL_AUDIODRIVER=disk");
    environment.push_back("SDL_DISKAUDIOFILE=" + RecordingPath());
    environment.push_back("VELVANOR_MESSAGEBOX=yes");
    for (const std::string& entry : m_environment) environment.push_back(entry);
    // Without this, RecordedSeconds would count an earlier run's sound until the new file appears.
    unlink(RecordingPath().c_str());

    m_pid = fork();
    if (m_pid == 0) {
        // _exit skips the exit handlers and stdio buffers inherited from the test; 120 and 121
        // tell a failed chdir from a failed execve.
        if (chdir(m_folder.c_str()) != 0) _exit(120);
        int error = open((m_folder + "/stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (error >= 0) dup2(error, STDERR_FILENO);
        std::vector<char*> argv{const_cast<char*>(m_program.c_str())};
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& entry : environment) envp.push_back(const_cast<char*>(entry.c_str()));
        envp.push_back(nullptr);
        execve(m_program.c_str(), argv.data(), envp.data());
        _exit(121);
    }
}

void ProgramRunner::Signal(int number) {
    if (m_pid > 0) kill(m_pid, number);
}

bool ProgramRunner::Running() {
    if (m_pid <= 0) return false;
    int status;
    pid_t result = waitpid(m_pid, &status, WNOHANG);
    if (result == 0) return true;
    // Negative means reaped: 4321 becomes -4321, so Signal and the destructor leave the old pid
    // alone and later calls return false with the status intact.
    m_pid = -m_pid;  // ended; keep the status for Wait
    m_lastStatus = status;
    return false;
}

int ProgramRunner::Wait(int milliseconds) {
    // On -2 the program is left running, and Wait may be called again.
    if (!WaitFor([&] { return !Running(); }, milliseconds)) return -2;
    if (WIFEXITED(m_lastStatus)) return WEXITSTATUS(m_lastStatus);
    return -1;
}

std::string ProgramRunner::StandardError() const { return ReadFile(m_folder + "/stderr.txt"); }

double ProgramRunner::RecordedSeconds() const {
    struct stat info;
    if (stat(RecordingPath().c_str(), &info) != 0) return 0;
    return info.st_size / kBytesPerSecond;
}

void TypeKey(const std::string& key) { Shell("xdotool key --delay 60 " + key); }

ScreenColour ScreenMean() {
    std::vector<unsigned char> pixel =
        ReadCommand("import -window root miff:- 2>/dev/null | convert - -scale 1x1! -depth 8 rgb:-", 3);
    ScreenColour colour;
    // A failed screenshot gives fewer than three bytes and leaves the colour black.
    if (pixel.size() == 3) colour = {double(pixel[0]), double(pixel[1]), double(pixel[2])};
    return colour;
}

std::vector<unsigned char> ScreenPixels(int x, int y, int width, int height) {
    char command[160];
    snprintf(command, sizeof(command),
             "import -window root miff:- 2>/dev/null | convert - -crop %dx%d+%d+%d -depth 8 rgb:-", width, height, x,
             y);
    return ReadCommand(command, static_cast<size_t>(width) * height * 3);
}

std::string ShownPicture() {
    ScreenColour colour = ScreenMean();
    VELV_ASSET_MATCH match = VELV_MatchAssetColour(colour.r, colour.g, colour.b);
    return match.dDistance < 12.0 ? match.pszName : "";
}
