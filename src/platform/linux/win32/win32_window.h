// The window part of the win32 layer, shared by its files: windows over
// SDL, their geometry, and the video state.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "platform/linux/win32kernel/win32_internal.h"

struct SDL_Window;
typedef void* SDL_GLContext;

// The drawing context every window owns (CS_OWNDC).
struct Win32DC {
    struct Win32Window* window = nullptr;
    int format = 0;
    PIXELFORMATDESCRIPTOR descriptor = {};
};

struct Win32Window : Win32Handle {
    ~Win32Window() override;

    SDL_Window* sdl = nullptr;
    std::string className;
    std::string title;
    WNDPROC procedure = nullptr;
    HINSTANCE instance = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    RECT rect = {};  // outer rectangle, screen coordinates
    bool minimized = false;
    bool maximized = false;
    // Restored while the application was inactive: WM_SIZE follows activation.
    bool restorePending = false;
    // The size limits must be asked for again (WM_GETMINMAXINFO).
    bool limitsDirty = true;
    // SDL's own full screen, used where the mode differs from the desktop.
    bool sdlFullScreen = false;
    // The depth and stencil sizes the SDL window's visual was chosen with.
    int depthBits = 0;
    int stencilBits = 0;
    Win32DC dc;
    // The client area's screen position, read by ScreenToClient on any thread.
    std::atomic<LONG> clientX{0};
    std::atomic<LONG> clientY{0};
};

// Client sizes the window procedure allows.
struct Win32Limits {
    LONG minWidth;
    LONG minHeight;
    LONG maxWidth;
    LONG maxHeight;
};

// What the window part plugs into the kernel part (Win32WindowPart): the
// event pump, the window procedure of a window, a message box on the display
// (0 when none could be shown), the look at a fault.
void Win32_PumpEvents(DWORD waitMilliseconds);
WNDPROC Win32_GetWindowProc(HWND window);
int Win32_ShowMessageBox(LPCSTR text, LPCSTR caption, UINT type);
void Win32_CheckFault();

// The input sink plugged in (PLAT_SetInputSink), or null.
const PLAT_INPUTSINK* Win32_GetInputSink();

// Starts SDL's video once; false when no display can be used.
bool Win32_InitVideo();
// True once the video runs; the event pump does nothing before.
bool Win32_VideoStarted();
// True once the display's server went away: nothing is asked of it then.
bool Win32_DisplayLost();
// Takes SIGHUP as SDL takes SIGTERM: a close request to every window.
void Win32_CatchHangUp();
// Reports a loss of the display that another thread met (once; on the
// video thread, where it does not return).
void Win32_CheckDisplay();

// The window of a handle, or null (with ERROR_INVALID_WINDOW_HANDLE set).
Win32Window* Win32_FindWindow(HWND window);
Win32Window* Win32_FindSdlWindow(unsigned int sdlWindowId);
void Win32_ForEachWindow(const std::function<void(Win32Window*)>& visit);

// The registered class of that name: its window procedure and exact name.
bool Win32_FindClass(const char* className, WNDPROC* procedure, std::string* name);
// Shows the class icon as the SDL window's icon.
void Win32_ApplyIcon(Win32Window* window);

// Frame extents of a style: how far the outer rectangle reaches beyond the
// client area on each side.
RECT Win32_FrameExtents(DWORD style, DWORD exStyle, bool menu);
RECT Win32_ClientRect(const Win32Window* window);
// Moves the SDL window to the client area of window->rect.
void Win32_ApplyGeometry(Win32Window* window);
// Asks the window procedure for the size limits and gives them to SDL.
Win32Limits Win32_ApplyLimits(Win32Window* window);
// A new SDL window for the window's state (another visual); false when none
// could be made, and the old one stays.
bool Win32_RecreateSdlWindow(Win32Window* window);
// Puts the window into or out of SDL's full screen as the mode in effect
// and its style ask.
void Win32_UpdateFullScreen(Win32Window* window);

// The mode in effect: width, height and bits; false for the desktop mode.
bool Win32_ModeInEffect(DEVMODEA* mode);
int Win32_DesktopBits();
// What the display has, from its provider (over SDL, or the browser's page):
// the desktop's mode, the display's own modes, and whether it grants a
// change to the size asked for (it may set the frequency it has for it).
PLAT_MODE Win32_DesktopMode();
std::vector<PLAT_MODE> Win32_DisplayModes();
bool Win32_GrantMode(PLAT_MODE* wanted);

// Waits until the window has the input focus it asked for, pumping the
// events meanwhile; the activation that comes with it is sent to the window
// procedure at once. False when the focus did not come in time (or cannot
// be waited for inside the pump): the activation then arrives later
// through the queue. Off screen the window takes the focus at once.
bool Win32_AwaitFocus(Win32Window* window);
// Off-screen mode: true, with the size of the display's one mode.
bool Win32_OffScreen(int* width, int* height);
// Runs the swap hook, if one is set.
void Win32_RunSwapHook(int width, int height);

// The pointer's screen position as last read on the main thread.
void Win32_StoreCursor(int x, int y);
// The pointer: screen position and buttons held (bits in DirectInput's
// order: left, right, middle, first extra).
struct Win32Pointer {
    int x;
    int y;
    unsigned buttons;
};
// Looks at the pointer (main thread), stores where it is and returns it.
Win32Pointer Win32_ReadPointer();
bool Win32_LoadCursor(int* x, int* y);
// Whether the calling thread may look at the pointer now (the video runs
// on it and its display is there); other threads see the last position.
bool Win32_CanReadPointer();
