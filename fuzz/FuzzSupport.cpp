/*
 * Starts the engine once per process, then serves input bytes through one reused in-memory file
 * and turns engine exits into exceptions and failed checks into aborts.
 */
#include "FuzzSupport.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/win32/platform.h"
#include "system/System.h"

namespace {

[[noreturn]] void ThrowExit(int code) { throw FuzzExit{code}; }

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // A prompt answered No returns to its caller, so the input goes on.
    setenv("VELVANOR_MESSAGEBOX", "no", 1);
    SYS_Init(nullptr, false);
    // Set after SYS_Init; no FUZZ_Run encloses this function to catch a FuzzExit.
    PLAT_SetExitHandler(ThrowExit);
    return 0;
}

const char* FUZZ_HostFile(const uint8_t* data, size_t size) {
    static int fd = -1;
    static char path[64];
    if (fd < 0) {
        fd = memfd_create("velvfuzz", 0);
        if (fd < 0) FUZZ_Fail("memfd_create", __FILE__, __LINE__);
        snprintf(path, sizeof(path), "/proc/self/fd/%d", fd);
    }
    // Without this, 10 bytes written after an input of 100 would leave 90 old ones behind them.
    if (ftruncate(fd, 0) != 0) FUZZ_Fail("ftruncate", __FILE__, __LINE__);
    // A short write resumes at done; size 0 skips the loop and leaves the file empty.
    for (size_t done = 0; done < size;) {
        ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) FUZZ_Fail("pwrite", __FILE__, __LINE__);
        done += static_cast<size_t>(n);
    }
    return path;
}

void FUZZ_Fail(const char* condition, const char* file, int line) {
    fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
    abort();
}
