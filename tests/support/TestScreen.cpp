// The size of the test's display, apart from the test main: Xlib's macros
// clash with GoogleTest's names.
#include <X11/Xlib.h>

#include <string>

std::string DisplaySize() {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return "";
    const int screen = DefaultScreen(display);
    std::string size =
        std::to_string(DisplayWidth(display, screen)) + "x" + std::to_string(DisplayHeight(display, screen));
    XCloseDisplay(display);
    return size;
}
