// The crash bridge in a browser. WebAssembly has no signals: a fault (an
// access out of memory, an unreachable instruction) ends the page's
// program, and the page shows what the runtime says. What is left to
// bridge is a C++ exception leaving the guarded body. The program's end
// (PLAT_Exit) is the runtime's forced exit: a plain exit() from within a
// call the browser resumed (after a wait or a buffer swap) would leave the
// runtime alive and the page would never hear that the program ended.
#include <emscripten.h>

#include "platform/linux/win32kernel/win32_internal.h"
#include "platform/portable/win32kernel/win32_handlers.h"

namespace {

// Set while an exit handler unwinds the program instead of ending it.
bool g_exitUnwinding = false;

void ForceExit(int code) { emscripten_force_exit(code); }

struct ExitPlug {
    ExitPlug() { PLAT_SetExitHandler(ForceExit); }
} g_exitPlug;

}  // namespace

void Win32_ExitUnwinding() { g_exitUnwinding = true; }

DWORD PLAT_TryExcept(PLAT_BODY body, void* argument, PLAT_FILTER filter) {
    g_exitUnwinding = false;
    try {
        body(argument);
    } catch (...) {
        if (g_exitUnwinding || filter(EXCEPTION_CPLUSPLUS) != EXCEPTION_EXECUTE_HANDLER) throw;
        return EXCEPTION_CPLUSPLUS;
    }
    return 0;
}
