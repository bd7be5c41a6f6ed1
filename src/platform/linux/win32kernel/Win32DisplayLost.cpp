// Losing the display: where the report goes.
#include <atomic>
#include <cstdio>

#include "platform/linux/win32kernel/win32_internal.h"

namespace {

// Runs the handler set, if any, then prints the reason and calls PLAT_Exit with 1. The pointer is
// atomic, so one thread may set it while another reports.
std::atomic<PLAT_DISPLAYLOSTPROC> g_displayLostHandler{nullptr};

}  // namespace

PLAT_DISPLAYLOSTPROC PLAT_SetDisplayLostHandler(PLAT_DISPLAYLOSTPROC handler) {
    return g_displayLostHandler.exchange(handler);
}

void Win32_ReportDisplayLost(const char* reason) {
    if (PLAT_DISPLAYLOSTPROC handler = g_displayLostHandler.load()) handler(reason);
    fprintf(stderr, "Lost the display: %s\n", reason);
    fflush(stderr);
    PLAT_Exit(1);
}
