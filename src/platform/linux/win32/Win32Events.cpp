// The event pump: SDL's events become queued window messages and
// DirectInput data. Size limits are asked for here, on the main thread,
// whenever a window's geometry changed since the last look.
#include <SDL.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/linux/win32/win32_window.h"

namespace {

int g_pumpDepth = 0;
bool g_relativeMouse = false;
// The window SetForegroundWindow waits for, and whether its activation came
// and waits to be sent.
Win32Window* g_focusAsked = nullptr;
bool g_activationHeld = false;

// How long SetForegroundWindow waits for the display to hand over the focus
// (SDL itself holds a focus change back for a fifth of a second), and the
// slices it pumps in.
const auto kFocusWait = std::chrono::milliseconds(2000);
const DWORD kFocusSlice = 10;

struct PumpScope {
    PumpScope() { g_pumpDepth++; }
    ~PumpScope() { g_pumpDepth--; }
    PumpScope(const PumpScope&) = delete;
    PumpScope& operator=(const PumpScope&) = delete;
};

HWND Handle(Win32Window* window) { return reinterpret_cast<HWND>(window); }

// Input goes to the input sink, where one is plugged in.
void SendKey(int sdlScancode, bool pressed) {
    if (const PLAT_INPUTSINK* sink = Win32_GetInputSink()) sink->key(sdlScancode, pressed);
}

void SendMouseMotion(int dx, int dy) {
    if (const PLAT_INPUTSINK* sink = Win32_GetInputSink()) sink->mouseMotion(dx, dy);
}

void SendMouseButton(int button, bool pressed) {
    if (const PLAT_INPUTSINK* sink = Win32_GetInputSink()) sink->mouseButton(button, pressed);
}

void SendMouseWheel(int dz) {
    if (const PLAT_INPUTSINK* sink = Win32_GetInputSink()) sink->mouseWheel(dz);
}

LPARAM PackPoint(LONG x, LONG y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }

void PostRestored(Win32Window* window) {
    RECT client = Win32_ClientRect(window);
    PLAT_PostMessage(Handle(window), WM_SIZE, SIZE_RESTORED,
                     PackPoint(client.right - client.left, client.bottom - client.top));
}

// The application is active while one of its windows has the focus.
// Activation comes before the restore of a minimized window, as when the
// user brings the application back.
void OnFocusGained(Win32Window* window) {
    bool wasActive = PLAT_GetFocusWindow() != nullptr;
    Win32_SetFocusWindow(Handle(window));
    if (!wasActive) {
        if (window == g_focusAsked)
            g_activationHeld = true;
        else
            PLAT_PostMessage(Handle(window), WM_ACTIVATEAPP, TRUE, 0);
    }
    if (window->minimized || window->restorePending) {
        bool wasMinimized = window->minimized;
        window->minimized = false;
        window->restorePending = false;
        window->style &= ~WS_MINIMIZE;
        if (wasMinimized) SDL_RestoreWindow(window->sdl);
        PostRestored(window);
    }
}

void OnFocusLost(Win32Window* window) {
    if (PLAT_GetFocusWindow() != Handle(window)) return;
    Win32_SetFocusWindow(nullptr);
    PLAT_PostMessage(Handle(window), WM_ACTIVATEAPP, FALSE, 0);
}

// A size the window did not set itself, from the user or a window manager:
// it is kept within the limits the window procedure gives.
void OnResized(Win32Window* window, int width, int height) {
    RECT client = Win32_ClientRect(window);
    if (window->sdlFullScreen || (width == client.right - client.left && height == client.bottom - client.top)) return;
    Win32Limits limits = Win32_ApplyLimits(window);
    LONG allowedWidth = std::clamp<LONG>(width, limits.minWidth, limits.maxWidth);
    LONG allowedHeight = std::clamp<LONG>(height, limits.minHeight, limits.maxHeight);
    if (allowedWidth != width || allowedHeight != height) SDL_SetWindowSize(window->sdl, allowedWidth, allowedHeight);
    if (allowedWidth == client.right - client.left && allowedHeight == client.bottom - client.top) return;
    window->rect.right += allowedWidth - (client.right - client.left);
    window->rect.bottom += allowedHeight - (client.bottom - client.top);
    PostRestored(window);
}

void OnMoved(Win32Window* window, int x, int y) {
    RECT client = Win32_ClientRect(window);
    if (window->sdlFullScreen || (x == client.left && y == client.top)) return;
    LONG dx = x - client.left, dy = y - client.top;
    window->rect = {window->rect.left + dx, window->rect.top + dy, window->rect.right + dx, window->rect.bottom + dy};
    window->clientX.store(x);
    window->clientY.store(y);
    PLAT_PostMessage(Handle(window), WM_MOVE, 0, PackPoint(x, y));
}

// A maximize from the window manager is asked for first; unless the window
// procedure lets DefWindowProcA carry it out, the window stays as it was.
void OnMaximized(Win32Window* window) {
    if (window->maximized) return;
    window->procedure(Handle(window), WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    if (Win32_FindWindow(Handle(window)) != window || window->maximized) return;
    SDL_RestoreWindow(window->sdl);
    Win32_ApplyGeometry(window);
}

void OnMinimized(Win32Window* window) {
    if (window->minimized) return;
    window->minimized = true;
    window->style |= WS_MINIMIZE;
    PLAT_PostMessage(Handle(window), WM_SIZE, SIZE_MINIMIZED, 0);
}

void OnRestored(Win32Window* window) {
    if (!window->minimized) return;
    window->minimized = false;
    window->style &= ~WS_MINIMIZE;
    if (PLAT_GetFocusWindow())
        PostRestored(window);
    else
        window->restorePending = true;
}

void TranslateWindowEvent(const SDL_WindowEvent& event) {
    Win32Window* window = Win32_FindSdlWindow(event.windowID);
    if (!window) return;
    switch (event.event) {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
            OnFocusGained(window);
            break;
        case SDL_WINDOWEVENT_FOCUS_LOST:
            OnFocusLost(window);
            break;
        case SDL_WINDOWEVENT_CLOSE:
            PLAT_PostMessage(Handle(window), WM_CLOSE, 0, 0);
            break;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            OnResized(window, event.data1, event.data2);
            break;
        case SDL_WINDOWEVENT_MOVED:
            OnMoved(window, event.data1, event.data2);
            break;
        case SDL_WINDOWEVENT_MAXIMIZED:
            OnMaximized(window);
            break;
        case SDL_WINDOWEVENT_MINIMIZED:
            OnMinimized(window);
            break;
        case SDL_WINDOWEVENT_RESTORED:
            OnRestored(window);
            break;
        default:
            break;
    }
}

bool FromFocusWindow(Uint32 windowId) {
    Win32Window* window = Win32_FindSdlWindow(windowId);
    return window && Handle(window) == PLAT_GetFocusWindow();
}

// The shared mouse follows the pointer wherever it is, as on Windows:
// beyond the application's windows no events come, so each pump also looks
// at the display's pointer state. Motion is the change of position, so a
// pointer coming back from outside moves too; a button is reported when
// the first look (event or state) sees it change. The position is kept
// before the devices (and so the mouse thread) hear of the change.
Win32Pointer g_pointer = {};
bool g_pointerKnown = false;

void FollowPointer(const Win32Pointer& now) {
    Win32_StoreCursor(now.x, now.y);
    bool active = PLAT_GetFocusWindow() != nullptr;
    if (g_pointerKnown && active) {
        if (now.x != g_pointer.x || now.y != g_pointer.y) SendMouseMotion(now.x - g_pointer.x, now.y - g_pointer.y);
        unsigned changed = now.buttons ^ g_pointer.buttons;
        for (int button = 0; button < 4; button++)
            if (changed & (1u << button)) SendMouseButton(button, (now.buttons & (1u << button)) != 0);
    }
    g_pointer = now;
    g_pointerKnown = true;
}

int ButtonIndex(Uint8 button) {
    switch (button) {
        case SDL_BUTTON_LEFT:
            return 0;
        case SDL_BUTTON_RIGHT:
            return 1;
        case SDL_BUTTON_MIDDLE:
            return 2;
        case SDL_BUTTON_X1:
            return 3;
        default:
            return -1;
    }
}

void FollowEvent(Uint32 windowId, int x, int y, unsigned buttons) {
    if (Win32Window* window = Win32_FindSdlWindow(windowId))
        FollowPointer(Win32Pointer{window->clientX.load() + x, window->clientY.load() + y, buttons});
}

void OnButton(const SDL_MouseButtonEvent& event) {
    int button = ButtonIndex(event.button);
    bool pressed = event.type == SDL_MOUSEBUTTONDOWN;
    if (g_relativeMouse) {
        if (FromFocusWindow(event.windowID)) SendMouseButton(button, pressed);
        return;
    }
    unsigned buttons = g_pointer.buttons;
    if (button >= 0) buttons = pressed ? buttons | (1u << button) : buttons & ~(1u << button);
    FollowEvent(event.windowID, event.x, event.y, buttons);
}

// Wheel data come in the system's units, 120 to a notch.
const int kWheelDelta = 120;

// A hang-up (the terminal went away) is taken as a termination request,
// which SDL itself turns into SDL_QUIT: noted here, taken on the next pump.
volatile sig_atomic_t g_hangUp = 0;

void OnHangUp(int) { g_hangUp = 1; }

// A signal (Ctrl+C, a termination request, a hang-up) is a close request to
// every window, so the program ends through its own shutdown.
void OnQuitRequest() {
    if (!PLAT_CloseWindows()) PLAT_Exit(0);
}

// Alt+F4 asks the focused window to close, as the system menu's Close
// does; where a window manager runs it usually takes the keys itself.
void OnKey(const SDL_KeyboardEvent& key) {
    if (key.repeat || !FromFocusWindow(key.windowID)) return;
    SendKey(key.keysym.scancode, key.type == SDL_KEYDOWN);
    if (key.type == SDL_KEYDOWN && key.keysym.scancode == SDL_SCANCODE_F4 && (key.keysym.mod & KMOD_ALT))
        PLAT_PostMessage(PLAT_GetFocusWindow(), WM_SYSCOMMAND, SC_CLOSE, 0);
}

void Translate(const SDL_Event& event) {
    switch (event.type) {
        case SDL_WINDOWEVENT:
            TranslateWindowEvent(event.window);
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            OnKey(event.key);
            break;
        case SDL_MOUSEMOTION:
            if (!g_relativeMouse)
                FollowEvent(event.motion.windowID, event.motion.x, event.motion.y, g_pointer.buttons);
            else if (FromFocusWindow(event.motion.windowID))
                SendMouseMotion(event.motion.xrel, event.motion.yrel);
            break;
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP:
            OnButton(event.button);
            break;
        case SDL_MOUSEWHEEL:
            if (FromFocusWindow(event.wheel.windowID) && event.wheel.y) SendMouseWheel(event.wheel.y * kWheelDelta);
            break;
        case SDL_QUIT:
            OnQuitRequest();
            break;
        default:
            break;
    }
}

void FollowDevices() {
    const PLAT_INPUTSINK* sink = Win32_GetInputSink();
    bool wanted = sink && sink->wantsRelativeMouse();
    if (wanted != g_relativeMouse)
        g_relativeMouse = SDL_SetRelativeMouseMode(wanted ? SDL_TRUE : SDL_FALSE) == 0 && wanted;
    if (!g_relativeMouse) FollowPointer(Win32_ReadPointer());
}

}  // namespace

void Win32_PumpEvents(DWORD waitMilliseconds) {
    Win32_CheckDisplay();
    if (!Win32_VideoStarted() || g_pumpDepth > 0 || Win32_DisplayLost()) {
        if (waitMilliseconds) std::this_thread::sleep_for(std::chrono::milliseconds(waitMilliseconds));
        return;
    }
    PumpScope scope;
    if (g_hangUp) {
        g_hangUp = 0;
        OnQuitRequest();
    }
    SDL_Event event;
    if (waitMilliseconds && SDL_WaitEventTimeout(&event, static_cast<int>(waitMilliseconds))) Translate(event);
    while (SDL_PollEvent(&event)) Translate(event);
    Win32_ForEachWindow([](Win32Window* window) {
        if (window->limitsDirty) Win32_ApplyLimits(window);
    });
    FollowDevices();
}

// As SDL does for its signals: only where the signal has its default
// handling (a program started with nohup keeps ignoring it).
void Win32_CatchHangUp() {
    struct sigaction current = {};
    if (sigaction(SIGHUP, nullptr, &current) != 0 || (current.sa_flags & SA_SIGINFO) || current.sa_handler != SIG_DFL)
        return;
    struct sigaction action = {};
    action.sa_handler = OnHangUp;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGHUP, &action, nullptr);
}

bool Win32_AwaitFocus(Win32Window* window) {
    HWND handle = Handle(window);
    if (PLAT_GetFocusWindow() == handle) return true;
    if (!Win32_VideoStarted() || g_pumpDepth > 0) return false;
    g_focusAsked = window;
    // Off screen no display hands the focus over: the window takes it.
    if (Win32_OffScreen(nullptr, nullptr)) OnFocusGained(window);
    auto end = std::chrono::steady_clock::now() + kFocusWait;
    while (PLAT_GetFocusWindow() != handle && std::chrono::steady_clock::now() < end) Win32_PumpEvents(kFocusSlice);
    g_focusAsked = nullptr;
    bool held = g_activationHeld;
    g_activationHeld = false;
    if (!PLAT_IsWindow(handle)) return false;
    // The caller is still setting the window up: its size limits are asked
    // for again on the next look.
    window->limitsDirty = true;
    if (held && window->procedure) window->procedure(handle, WM_ACTIVATEAPP, TRUE, 0);
    return PLAT_GetFocusWindow() == handle;
}
