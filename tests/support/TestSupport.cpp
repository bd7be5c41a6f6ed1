/*
 * Puts the engine's exit and clock under a test's control and supplies the files, byte strings,
 * heap readings and waits tests build on. RunEngine sets the exit trap, captures standard error
 * and turns a thrown ExitRequest into an Outcome, from which FatalText takes the error text. These
 * hooks belong to the whole process: ExitTrap and FakeClock clear theirs at the end instead of
 * restoring an earlier one, so they do not nest, while ScopedEnv puts the old value back.
 */
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/stat.h>
#ifdef _WIN32
#include <direct.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "platform/win32/platform.h"
#include "system/System.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's count of the bytes its allocator holds for the program
// (declared here: the compiler does not ship the interface header).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// Throwing unwinds the stack up to RunEngine's catch, so the destructors of local objects run,
// which exit() would skip.
[[noreturn]] void ThrowExit(int code) { throw ExitRequest{code}; }

#ifdef _WIN32
// The C library's environment, as setenv and unsetenv change it elsewhere.
int setenv(const char* name, const char* value, int) { return _putenv_s(name, value); }
int unsetenv(const char* name) { return _putenv_s(name, ""); }
#else
std::atomic<uint64_t> g_fakeNanoseconds{0};

uint64_t FakeNow() { return g_fakeNanoseconds.load(); }
#endif

}  // namespace

ExitTrap::ExitTrap() { PLAT_SetExitHandler(ThrowExit); }

ExitTrap::~ExitTrap() { PLAT_SetExitHandler(nullptr); }

std::string Outcome::ErrorText() const {
    const std::string caption = "Error occured!: ";
    // The last caption wins, and all that follows it is kept but for one final newline: "Error
    // occured!: No disk\n" gives "No disk".
    size_t at = stderrText.rfind(caption);
    if (at == std::string::npos) return "";
    std::string text = stderrText.substr(at + caption.size());
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

Outcome RunEngine(const std::function<void()>& body) {
    Outcome outcome;
    ExitTrap trap;
    // GoogleTest allows one capture of standard error at a time, so body must not start another or
    // call RunEngine.
    testing::internal::CaptureStderr();
    try {
        body();
    } catch (const ExitRequest& request) {
        outcome.exited = true;
        outcome.code = request.code;
    }
    outcome.stderrText = testing::internal::GetCapturedStderr();
    return outcome;
}

std::string FatalText(const std::function<void()>& body) {
    Outcome outcome = RunEngine(body);
    return outcome.exited ? outcome.ErrorText() : "";
}

void EnsureEngine() {
    static bool started = false;
    if (started) return;
    // Set before the call, so that an SYS_Init left by an ExitRequest is not started a second
    // time.
    started = true;
    SYS_Init(nullptr, false);
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : m_name(name) {
    const char* old = getenv(name);
    m_hadValue = old != nullptr;
    // Copied before the variable changes, since setenv may invalidate the pointer getenv gave.
    if (old) m_oldValue = old;
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (m_hadValue)
        setenv(m_name.c_str(), m_oldValue.c_str(), 1);
    else
        unsetenv(m_name.c_str());
}

// Windows' clocks are the system's own: there is no seam to fake them by.
#ifndef _WIN32
FakeClock::FakeClock(uint64_t milliseconds) {
    // The time is set before the clock is installed, so the engine cannot read what an earlier
    // FakeClock left.
    SetMilliseconds(milliseconds);
    PLAT_SetClock(FakeNow);
}

FakeClock::~FakeClock() { PLAT_SetClock(nullptr); }

void FakeClock::SetMilliseconds(uint64_t milliseconds) { g_fakeNanoseconds = milliseconds * 1000000u; }

void FakeClock::AdvanceMilliseconds(uint64_t milliseconds) { g_fakeNanoseconds += milliseconds * 1000000u; }

void FakeClock::SetNanoseconds(uint64_t nanoseconds) { g_fakeNanoseconds = nanoseconds; }
#endif

int64_t HeapInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return static_cast<int64_t>(__sanitizer_get_current_allocated_bytes());
#elif defined(_WIN32)
    int64_t used = 0;
    // The zeroed entry makes _heapwalk start at the first block. Any result but _HEAPOK, the end
    // or an error, stops the count.
    _HEAPINFO block = {};
    while (_heapwalk(&block) == _HEAPOK)
        if (block._useflag == _USEDENTRY) used += static_cast<int64_t>(block._size);
    return used;
#else
    struct mallinfo2 info = mallinfo2();
    // uordblks leaves out the large blocks malloc maps on their own, which hblkhd counts. The
    // older mallinfo has int fields, which wrap on big heaps.
    return static_cast<int64_t>(info.uordblks + info.hblkhd);
#endif
}

bool UnderAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#else
    return false;
#endif
}

std::string MakeTempDir() {
    const char* base = getenv("TMPDIR");
#ifdef _WIN32
    // _mktemp_s gives a process 26 names only: random ones instead.
    if (!base || !*base) base = getenv("TEMP");
    static std::mt19937_64 random{std::random_device{}()};
    for (int attempt = 0; attempt < 100; attempt++) {
        char name[32];
        snprintf(name, sizeof(name), "\\velvtest-%012llx", static_cast<unsigned long long>(random() >> 16));
        std::string path = std::string(base ? base : ".") + name;
        if (_mkdir(path.c_str()) == 0) return path;
    }
    return "";
#else
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/velvtest-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable, terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) return "";
    return buffer.data();
#endif
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::vector<std::string> ReadLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

bool FileExists(const std::string& path) {
    // Directories pass too, which CorpusDir relies on.
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

std::string CorpusDir(const std::string& folder) {
    const std::string corpus = VELV_CORPUS_DIR;
    // Without this return, an empty setting would make "/rar" of "rar" and look at the root of the
    // file system.
    if (corpus.empty()) return "";
    std::string dir = corpus + "/" + folder;
    return FileExists(dir) ? dir : "";
}

bool WaitFor(const std::function<bool()>& condition, int milliseconds) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    int pause = 2;
    while (!condition()) {
        // The deadline is checked only after the condition failed, so the condition is asked at
        // least once, even with 0 ms, and once more after the last pause. The steady clock is
        // untouched by FakeClock.
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        pause = std::min(pause * 2, 30);
    }
    return true;
}

std::string Le16(uint32_t value) { return {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF)}; }

std::string Le32(uint32_t value) { return Le16(value & 0xFFFF) + Le16(value >> 16); }

uint16_t GetLe16(const std::string& bytes, size_t at) {
    // The casts keep a low byte of 0x80 or more from sign-extending over the high one. Both bytes
    // must exist: at + 1 is not checked.
    return static_cast<uint16_t>(static_cast<uint8_t>(bytes[at]) | static_cast<uint8_t>(bytes[at + 1]) << 8);
}

uint32_t GetLe32(const std::string& bytes, size_t at) {
    // Widened before the shift: a uint16_t would become int, and 0x8000 << 16 does not fit one.
    return GetLe16(bytes, at) | static_cast<uint32_t>(GetLe16(bytes, at + 2)) << 16;
}
