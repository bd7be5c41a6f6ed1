// Helpers shared by the tests: the exit seam, the clock seam, settings and
// temporary files (running other programs: Commands.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Thrown by the exit handler that ExitTrap installs.
struct ExitRequest {
    int code;
};

// While it lives, the engine's process exit throws ExitRequest instead.
class ExitTrap {
public:
    ExitTrap();
    ~ExitTrap();
    ExitTrap(const ExitTrap&) = delete;
    ExitTrap& operator=(const ExitTrap&) = delete;
};

// What running a piece of engine code led to.
struct Outcome {
    bool exited = false;
    int code = 0;
    std::string stderrText;  // message boxes write caption and text here
    // The text of the last "Error occured!" box, or "".
    std::string ErrorText() const;
};

// Runs body with the exit seam trapped and standard error captured.
Outcome RunEngine(const std::function<void()>& body);

// The text of the fatal error body ends with; "" when it does not end.
std::string FatalText(const std::function<void()>& body);

// SYS_Init once per test program (no log, no console).
void EnsureEngine();

// Sets an environment variable for its lifetime.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string m_name;
    bool m_hadValue;
    std::string m_oldValue;
};

// Replaces the engine's clock while it lives; starts at the given tick.
class FakeClock {
public:
    explicit FakeClock(uint64_t milliseconds = 0);
    ~FakeClock();
    FakeClock(const FakeClock&) = delete;
    FakeClock& operator=(const FakeClock&) = delete;
    static void SetMilliseconds(uint64_t milliseconds);
    static void AdvanceMilliseconds(uint64_t milliseconds);
    static void SetNanoseconds(uint64_t nanoseconds);
};

// Bytes the program's heap holds now, as the C library counts them (or the
// sanitizer's allocator in a sanitizer build): a test of "nothing stays
// allocated" compares two readings.
int64_t HeapInUse();

// A new empty directory under the system's temporary directory.
std::string MakeTempDir();
// True in a build with AddressSanitizer, whose shadow memory does not fit
// an address-space limit (ulimit -v).
bool UnderAddressSanitizer();
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
std::vector<std::string> ReadLines(const std::string& path);
bool FileExists(const std::string& path);

// Asks condition() until it holds (true) or the time runs out (false): at
// once, then after pauses that grow from 2 ms to 30 ms.
bool WaitFor(const std::function<bool()>& condition, int milliseconds = 5000);

// Little-endian values as byte strings, for hand-made files, and read from
// the bytes at an offset.
std::string Le16(uint32_t value);
std::string Le32(uint32_t value);
uint16_t GetLe16(const std::string& bytes, size_t at);
uint32_t GetLe32(const std::string& bytes, size_t at);

// A folder of the conformance corpus ("rar", "images/bmp", ...), or "" when
// the corpus is absent (the build looks for it beside the source tree; the
// CMake setting VELV_CORPUS_DIR names another place).
std::string CorpusDir(const std::string& folder);
