// A capture encoder module of another version, as one left from another
// build of the program: its table says so, and its calls are none, so a
// program that used it anyway would crash.
#include "capture/CaptureWriter.h"

const CaptureModule* Capture_Module() {
    static const CaptureModule s_module = {CAPTURE_MODULE_VERSION + 1, nullptr};
    return &s_module;
}
