// Shared by the fuzz targets: the engine started once with every message box
// answered No, the exit seam turned into an exception, and input bytes
// offered as a host file.
#pragma once

#include <cstddef>
#include <cstdint>

// Thrown by the exit handler the targets install: a fatal error (or any
// other exit) ends the input, not the fuzzer.
struct FuzzExit {
    int code;
};

// Runs body; true when it returned, false when the engine asked to exit.
template <typename Body>
bool FUZZ_Run(Body&& body) {
    try {
        body();
        return true;
    } catch (const FuzzExit&) {
        return false;
    }
}

// A host path whose file holds exactly these bytes until the next call; the
// file lives in memory (memfd) and is replaced on every call.
const char* FUZZ_HostFile(const uint8_t* data, size_t size);

// Ends the process with a report when an invariant of the code under test
// does not hold: the fuzzer records the input as a crash.
#define FUZZ_CHECK(condition) ((condition) ? (void)0 : FUZZ_Fail(#condition, __FILE__, __LINE__))
[[noreturn]] void FUZZ_Fail(const char* condition, const char* file, int line);
