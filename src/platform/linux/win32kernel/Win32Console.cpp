// The debug console: the process's standard input and output stand in for a
// console window; OutputDebugStringA reaches standard error while a debugger
// is attached, as it reaches the debugger on Windows.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>

#include "platform/linux/win32kernel/win32_internal.h"

namespace {

// Wraps the process's standard input and output descriptors in handle objects. AllocConsole makes
// the pair, GetStdHandle hands them out, and WriteConsoleA finds the object behind a handle before
// it writes to its descriptor. One lock guards the flag and the two pointers.
struct Win32Console : Win32Handle {
    explicit Win32Console(int descriptor) : fd(descriptor) {}
    ~Win32Console() override;
    int fd;
};

std::mutex g_consoleLock;
bool g_consoleAllocated = false;
Win32Console* g_stdIn = nullptr;
Win32Console* g_stdOut = nullptr;

Win32Console::~Win32Console() {
    // A closed handle must not stay reachable through GetStdHandle, so its pointer is cleared
    // here. The lock is let go before the base destructor takes the handle table's lock.
    std::lock_guard<std::mutex> guard(g_consoleLock);
    if (g_stdIn == this) g_stdIn = nullptr;
    if (g_stdOut == this) g_stdOut = nullptr;
}

bool DebuggerAttached() {
    std::ifstream status("/proc/self/status");
    std::string line;
    // The kernel writes a line such as "TracerPid:\t0"; stoi skips the tab, and a number other
    // than 0 is the process tracing this one.
    while (std::getline(status, line))
        if (line.compare(0, 10, "TracerPid:") == 0) return std::stoi(line.substr(10)) != 0;
    return false;
}

}  // namespace

BOOL AllocConsole() {
    std::lock_guard<std::mutex> guard(g_consoleLock);
    if (g_consoleAllocated) return FALSE;
    g_consoleAllocated = true;
    g_stdIn = new Win32Console(STDIN_FILENO);
    g_stdOut = new Win32Console(STDOUT_FILENO);
    return TRUE;
}

BOOL FreeConsole() {
    std::lock_guard<std::mutex> guard(g_consoleLock);
    if (!g_consoleAllocated) return FALSE;
    g_consoleAllocated = false;
    return TRUE;
}

BOOL SetConsoleTitleA(LPCSTR title) {
    // The title escape sequence goes only to a terminal, so redirected output is kept free of it
    // and the call still succeeds.
    if (isatty(STDOUT_FILENO)) {
        std::string sequence = std::string("\033]0;") + title + "\007";
        if (write(STDOUT_FILENO, sequence.data(), sequence.size()) < 0) return FALSE;
    }
    return TRUE;
}

HANDLE GetStdHandle(DWORD which) {
    std::lock_guard<std::mutex> guard(g_consoleLock);
    if (which == STD_INPUT_HANDLE) return g_stdIn;
    if (which == STD_OUTPUT_HANDLE) return g_stdOut;
    return nullptr;
}

BOOL WriteConsoleA(HANDLE console, const void* buffer, DWORD count, LPDWORD written, LPVOID) {
    auto* object = dynamic_cast<Win32Console*>(Win32_FindHandle(console));
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    ssize_t result = write(object->fd, buffer, count);
    // A failed write reports 0 bytes; a partial one reports what went out, yet the call returns
    // FALSE.
    if (written) *written = result > 0 ? static_cast<DWORD>(result) : 0;
    return result == static_cast<ssize_t>(count);
}

void OutputDebugStringA(LPCSTR text) {
    if (text && DebuggerAttached()) {
        fputs(text, stderr);
        fflush(stderr);
    }
}
