// The capture's options on Windows, where there is no capture: the show
// plays as it always does, and an option of the capture is refused.
#include <cstdio>
#include <cstring>

#include "capture/capture.h"

int PLAT_CaptureOptions(int argc, char* argv[], int first, double end, PLAT_CAPTURE* capture) {
    *capture = PLAT_CAPTURE{nullptr, 60, 800, 600, 0.0, end, false};
    for (int i = first; i < argc; i++) {
        if (strncmp(argv[i], "--", 2) != 0) continue;
        static const char* const kOptions[] = {"--capture", "--fps", "--size", "--from", "--to"};
        for (const char* option : kOptions) {
            size_t length = strlen(option);
            if (strncmp(argv[i], option, length) == 0 && (argv[i][length] == '\0' || argv[i][length] == '=')) {
                fprintf(stderr, "velvanor: %s: the capture is a feature of the Linux build only\n", option);
                return 1;
            }
        }
        fprintf(stderr, "velvanor: %s: unknown option\n", argv[i]);
        return 2;
    }
    return 0;
}

bool PLAT_CaptureBegin(const PLAT_CAPTURE*) { return false; }
