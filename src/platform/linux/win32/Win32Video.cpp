// SDL's video, started by the first call that needs a display, and the X
// server's going away.
#include <SDL.h>
#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <strings.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "platform/linux/win32/win32_window.h"

#include <X11/Xlib.h>

namespace {

enum { kVideoUnknown, kVideoStarted, kVideoFailed };
int g_videoState = kVideoUnknown;
std::thread::id g_videoThread;
// Why the video did not start, for the user.
std::string g_videoProblem;
// The EGL library SDL loads for drawing off screen.
const char kEglLibrary[] = "libEGL.so.1";

// A connection of the layer's own to the display, which asks nothing of it:
// the server sends it nothing but the odd notice, so its end shows there.
Display* g_watch = nullptr;
// How long a look at the watch waits for the end to show, in milliseconds.
const int kWatchWait = 250;

// Set when the display's server went away; reported once.
std::atomic<bool> g_displayLost{false};
std::atomic<bool> g_lossReported{false};
std::mutex g_lossLock;
std::string g_lossReason;

// SDL falls back to drivers that draw where no one sees when no display
// can be reached. The windows of this layer are shown on a screen, so
// those drivers are refused here; recording frames without a screen is the
// one use that would accept them.
bool DrawsOnScreen(const char* driver) {
    return driver && strcasecmp(driver, "offscreen") != 0 && strcasecmp(driver, "dummy") != 0;
}

std::string NoScreenReason(const char* driver) {
    const char* x11 = getenv("DISPLAY");
    const char* wayland = getenv("WAYLAND_DISPLAY");
    const char* chosen = getenv("SDL_VIDEODRIVER");
    if (chosen && *chosen) return std::string("the video driver ") + (driver ? driver : chosen) + " shows nothing";
    if (x11 && *x11) return std::string("nothing answers at DISPLAY=") + x11;
    if (wayland && *wayland) return std::string("nothing answers at WAYLAND_DISPLAY=") + wayland;
    return "DISPLAY is not set";
}

// Why SDL could not load OpenGL over EGL for drawing off screen: the EGL
// library itself missing (the one SDL_VIDEO_EGL_DRIVER names, else the
// system's), or present without a driver that can draw.
std::string OffScreenGLReason() {
    std::string reason = SDL_GetError();
    const char* named = getenv("SDL_VIDEO_EGL_DRIVER");
    const std::string library = named && *named ? named : kEglLibrary;
    void* egl = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!egl) {
        const char* text = dlerror();
        return library + " can't be loaded (" + (text ? text : reason) +
               "); drawing off screen needs EGL (Debian: the packages libegl1 and libegl-mesa0)";
    }
    dlclose(egl);
    return "OpenGL over EGL is not available (" + reason +
           "); drawing off screen needs Mesa's EGL driver (Debian: the package libegl-mesa0)";
}

// Every window forgets its SDL window, which went with the display: what is
// asked of a window from now on no longer reaches SDL.
void ForgetSdlWindows() {
    Win32_ForEachWindow([](Win32Window* window) { window->sdl = nullptr; });
}

// Notes that the display's server went away, and why, the first time.
void NoteLoss(Display* display) {
    {
        std::lock_guard<std::mutex> guard(g_lossLock);
        if (g_lossReason.empty()) g_lossReason = std::string("the connection to ") + DisplayString(display) + " broke";
    }
    g_displayLost.store(true);
}

// Once the loss is being reported, a call that meets it again returns with
// its failure instead of ending the process.
void GoOnAfterLoss(Display*, void*) {}

// Xlib's own handler ends the process at once (exit, from within whatever
// call met the loss), skipping the shutdown. Here the loss is reported on
// the video thread from within that call, which is never returned to: the
// report ends the process. Xlib has let go of the display by now. Another
// thread that meets the loss waits for the end; the video thread hears of
// it on its next pump.
int OnDisplayIOError(Display* display) {
    NoteLoss(display);
    XSetIOErrorExitHandler(display, GoOnAfterLoss, nullptr);
    if (std::this_thread::get_id() != g_videoThread)
        for (;;) pause();
    Win32_CheckDisplay();
    return 0;
}

// True when the watch connection has ended: the server went away. Whatever
// the server sent before is read and dropped.
bool WatchEnded() {
    if (!g_watch) return false;
    const int fd = ConnectionNumber(g_watch);
    char bytes[256];
    for (int looks = 0; looks < 64; looks++) {
        struct pollfd ready = {fd, POLLIN, 0};
        if (poll(&ready, 1, kWatchWait) <= 0) return false;
        ssize_t count = read(fd, bytes, sizeof(bytes));
        if (count == 0 || (count < 0 && errno != EINTR && errno != EAGAIN)) return true;
    }
    return false;
}

// A fault on the video thread whose display went away came from the loss
// (the display's libraries meet it without a word and fault): that is
// reported instead of the fault.
void ReportFaultFromLoss() {
    if (std::this_thread::get_id() != g_videoThread || g_lossReported.load()) return;
    if (!g_displayLost.load()) {
        if (!WatchEnded()) return;
        NoteLoss(g_watch);
    }
    Win32_CheckDisplay();
}

// Where no crash bridge is in place (the program setting itself up), a
// fault from the loss is reported here; any other goes to the handling
// there was before (the system's default, or a sanitizer's), as the
// faulting instruction runs again.
const int kFaults[] = {SIGSEGV, SIGBUS};
struct sigaction g_previousFault[2];

void OnFault(int signal) {
    ReportFaultFromLoss();
    for (int i = 0; i < 2; i++)
        if (kFaults[i] == signal) sigaction(signal, &g_previousFault[i], nullptr);
}

void CatchFaults() {
    struct sigaction action = {};
    action.sa_handler = OnFault;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < 2; i++) sigaction(kFaults[i], &action, &g_previousFault[i]);
}

}  // namespace

void Win32_CheckFault() { ReportFaultFromLoss(); }

bool Win32_DisplayLost() { return g_displayLost.load(); }

bool PLAT_DisplayLost() { return g_displayLost.load(); }

void Win32_CheckDisplay() {
    if (!g_displayLost.load() || g_lossReported.exchange(true)) return;
    std::string reason;
    {
        std::lock_guard<std::mutex> guard(g_lossLock);
        reason = g_lossReason;
    }
    ForgetSdlWindows();
    Win32_ReportDisplayLost(reason.c_str());
}

bool Win32_InitVideo() {
    if (g_displayLost.load()) {
        SetLastError(ERROR_NOT_READY);
        return false;
    }
    if (g_videoState == kVideoUnknown) {
        // The layer keeps the screen saver off only while a window exists,
        // minimizes only when asked, and turns a signal into a close request.
        SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
        SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
        SDL_SetHint(SDL_HINT_QUIT_ON_LAST_WINDOW_CLOSE, "0");
        // Off-screen, SDL's off-screen driver, whatever the environment names.
        bool offScreen = Win32_OffScreen(nullptr, nullptr);
        if (offScreen) SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_OVERRIDE);
        g_videoState = kVideoFailed;
        g_videoThread = std::this_thread::get_id();
        if (!offScreen) XSetIOErrorHandler(OnDisplayIOError);
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            g_videoProblem = SDL_GetError();
        } else if (!offScreen && !DrawsOnScreen(SDL_GetCurrentVideoDriver())) {
            g_videoProblem = NoScreenReason(SDL_GetCurrentVideoDriver());
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        } else if (offScreen && SDL_GL_LoadLibrary(nullptr) != 0) {
            // Off screen, OpenGL comes through EGL, loaded by name: say
            // which library is missing rather than fail at the window.
            g_videoProblem = OffScreenGLReason();
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        } else {
            // Off screen, Mesa's EGL stays loaded until the process ends
            // (loaded above): SDL would unload it with the last window, and
            // what it keeps to the end could no longer be told from the
            // program's own.
            Win32_CatchHangUp();
            if (!offScreen) {
                g_watch = XOpenDisplay(nullptr);
                CatchFaults();
            }
            g_videoState = kVideoStarted;
        }
    }
    if (g_videoState != kVideoStarted) SetLastError(ERROR_NOT_READY);
    return g_videoState == kVideoStarted;
}

const char* PLAT_OpenDisplay() { return Win32_InitVideo() ? nullptr : g_videoProblem.c_str(); }

bool Win32_VideoStarted() { return g_videoState == kVideoStarted; }

bool Win32_CanReadPointer() {
    return Win32_VideoStarted() && !Win32_DisplayLost() && std::this_thread::get_id() == g_videoThread;
}
