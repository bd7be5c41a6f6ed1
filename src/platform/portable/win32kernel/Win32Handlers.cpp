// The exit and message-box handlers, and VELVANOR_MESSAGEBOX.
#include <strings.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "platform/portable/win32kernel/win32_handlers.h"

namespace {

// Holds the process-wide exit and box handlers and works out the preset answer to a message box.
// The handlers are atomics, so installing one swaps it in and returns the previous one, which lets
// a caller restore it.
std::atomic<PLAT_EXITHANDLER> g_exitHandler{nullptr};
std::atomic<PLAT_BOXHANDLER> g_boxHandler{nullptr};

int Answer(UINT type, bool yes) {
    // Without a Yes/No choice, either setting simply dismisses the box with IDOK.
    if (!Win32_IsYesNo(type)) return IDOK;
    return yes ? IDYES : IDNO;
}

}  // namespace

bool Win32_IsYesNo(UINT type) { return (type & 0xF) == MB_YESNO; }

int Win32_AnnounceBox(const char* text, const char* caption, UINT type) {
    fprintf(stderr, "%s: %s\n", caption, text);
    fflush(stderr);
    const char* setting = getenv("VELVANOR_MESSAGEBOX");
    if (!setting) return 0;
    if (strcasecmp(setting, "yes") == 0) return Answer(type, true);
    if (strcasecmp(setting, "no") == 0) return Answer(type, false);
    return 0;
}

PLAT_BOXHANDLER Win32_GetBoxHandler() { return g_boxHandler.load(); }

PLAT_BOXHANDLER PLAT_SetBoxHandler(PLAT_BOXHANDLER handler) { return g_boxHandler.exchange(handler); }

PLAT_EXITHANDLER PLAT_SetExitHandler(PLAT_EXITHANDLER handler) { return g_exitHandler.exchange(handler); }

void PLAT_Exit(int code) {
    if (PLAT_EXITHANDLER handler = g_exitHandler.load()) {
        // Must precede the handler, which may leave by throwing; if it returns instead, exit below
        // still ends the process.
        Win32_ExitUnwinding();
        handler(code);
    }
    exit(code);
}
