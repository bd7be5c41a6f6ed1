// The program flow. Until the presentation exists it starts the engine,
// reports on the debug console, runs the main loop for a few turns and
// ends through the orderly shutdown.
#include <strings.h>

#include "System.h"

namespace {

const uint32_t kTurns = 10;
uint32_t g_nTurns = 0;

void OnTick(uint32_t count) {
    g_nTurns++;
    SYS_DebugPrint("Main loop: timer call %u (count %u)", g_nTurns, count);
    if (g_nTurns == kTurns) {
        SYS_DebugPrint("Engine ran %u timer calls; quitting.", g_nTurns);
        SYS_Quit();
    }
}

}  // namespace

int main(int argc, char* argv[]) {
    bool debug = argc > 1 && strcasecmp(argv[1], "-Debug") == 0;
    SYS_Init(debug ? "Debug.log" : nullptr, true);
    SYS_DebugPrint("%s started%s.", SDK_VERSION, debug ? " in debug mode, logging to Debug.log" : "");
    SYS_AddTimer(OnTick, 20);
    SYS_SetActive(1);
    SYS_Run();
}
