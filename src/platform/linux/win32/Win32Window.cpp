// Windows over SDL: creation, geometry, styles, size limits, visibility and
// focus. The SDL window is the client area; the outer rectangle adds the
// frame that the style asks for.
#include <SDL.h>

#include <algorithm>
#include <vector>

#include "platform/linux/win32/win32_window.h"

namespace {

// Frame metrics of this system, as GetSystemMetrics would give them.
const LONG kSizingFrame = 4;
const LONG kFixedFrame = 3;
const LONG kThinBorder = 1;
const LONG kClientEdge = 2;
const LONG kCaption = 19;
const LONG kMenu = 19;
// SDL wants a limit; this one never binds.
const int kNoLimit = 16384;

// The live windows in creation order. CreateWindowExA adds a window once its SDL window exists,
// and DestroyWindow removes and deletes it. A window's handle is its own address, hence the casts
// between the two.
std::vector<Win32Window*> g_windows;
int g_cursorCount = 0;

bool HasFrame(DWORD style, DWORD exStyle) {
    RECT frame = Win32_FrameExtents(style, exStyle, false);
    return frame.left || frame.top || frame.right || frame.bottom;
}

// Packs two values into the 16-bit halves of a message parameter. Negative coordinates survive as
// two's complement: -5 becomes 0xFFFB, which reads as -5 again when the half is taken as signed.
LPARAM PackPoint(LONG x, LONG y) { return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)); }

// Creates the SDL window for the current state; the GL attributes decide
// the visual that every context of the window will use.
bool CreateSdlWindow(Win32Window* window) {
    // SDL is given the client area, not the outer rectangle, so the frame is taken off first.
    RECT client = Win32_ClientRect(window);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
    // Off screen the pictures are read back as BGRA: a buffer with its own
    // alpha channel is read as it is stored, one without has each pixel's
    // fourth byte made (several times slower in Mesa). Nothing the show
    // draws depends on the buffer's alpha.
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, Win32_OffScreen(nullptr, nullptr) ? 8 : 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, window->depthBits);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, window->stencilBits);
    // Created hidden so that the icon is in place before the window first appears; WS_VISIBLE
    // shows it at the end.
    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
    if (!HasFrame(window->style, window->exStyle)) flags |= SDL_WINDOW_BORDERLESS;
    if (window->style & WS_THICKFRAME) flags |= SDL_WINDOW_RESIZABLE;
    if (window->exStyle & WS_EX_TOPMOST) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    // The client area may be empty, but the SDL window is kept at 1x1 or larger.
    window->sdl =
        SDL_CreateWindow(window->title.c_str(), client.left, client.top, std::max<LONG>(1, client.right - client.left),
                         std::max<LONG>(1, client.bottom - client.top), flags);
    if (!window->sdl) return false;
    Win32_ApplyIcon(window);
    if (window->style & WS_VISIBLE) SDL_ShowWindow(window->sdl);
    return true;
}

// A change the window made itself: WM_MOVE and WM_SIZE follow through the
// queue when the client area moved or changed size.
void MoveTo(Win32Window* window, const RECT& rect) {
    // The client area before and after is compared, rather than the outer rectangle, because
    // WM_MOVE and WM_SIZE speak of the client area.
    RECT before = Win32_ClientRect(window);
    window->rect = rect;
    RECT after = Win32_ClientRect(window);
    if (window->sdl) {
        // SDL holds a window's size within its limits, so the old limits are lifted before the new
        // size is applied; otherwise a size set by the program could be clamped by limits meant
        // for an earlier state.
        SDL_SetWindowMinimumSize(window->sdl, 1, 1);
        SDL_SetWindowMaximumSize(window->sdl, kNoLimit, kNoLimit);
    }
    Win32_ApplyGeometry(window);
    // The limits lifted above have to be worked out again; Win32_ApplyLimits does that and clears
    // the flag.
    window->limitsDirty = true;
    HWND handle = reinterpret_cast<HWND>(window);
    if (after.left != before.left || after.top != before.top)
        PLAT_PostMessage(handle, WM_MOVE, 0, PackPoint(after.left, after.top));
    // A minimized window gets no SIZE_RESTORED here, as that would tell the program it is back on
    // screen; Restore posts it with the size then current.
    if (!window->minimized && (after.right - after.left != before.right - before.left ||
                               after.bottom - after.top != before.bottom - before.top))
        PLAT_PostMessage(handle, WM_SIZE, SIZE_RESTORED, PackPoint(after.right - after.left, after.bottom - after.top));
}

// Decoration and resizability follow the style; the outer rectangle stays
// where it is, so the client area grows or shrinks with the frame.
void ApplyStyle(Win32Window* window) {
    if (!window->sdl) return;
    SDL_SetWindowBordered(window->sdl, HasFrame(window->style, window->exStyle) ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowResizable(window->sdl, (window->style & WS_THICKFRAME) ? SDL_TRUE : SDL_FALSE);
    SDL_SetWindowAlwaysOnTop(window->sdl, (window->exStyle & WS_EX_TOPMOST) ? SDL_TRUE : SDL_FALSE);
    // Passing the unchanged outer rectangle makes MoveTo work out the client area again from the
    // new style and hand it to SDL.
    MoveTo(window, window->rect);
    Win32_UpdateFullScreen(window);
}

void Show(Win32Window* window) {
    window->style |= WS_VISIBLE;
    SDL_ShowWindow(window->sdl);
}

void Minimize(Win32Window* window) {
    // A second request while minimized ends here, so SIZE_MINIMIZED is posted once for each time
    // the window goes down.
    if (window->minimized) return;
    window->minimized = true;
    window->style |= WS_MINIMIZE;
    SDL_MinimizeWindow(window->sdl);
    PLAT_PostMessage(reinterpret_cast<HWND>(window), WM_SIZE, SIZE_MINIMIZED, 0);
}

void Restore(Win32Window* window) {
    window->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
    // Read before the flag is cleared: WM_SIZE is owed only to a window that was told it was
    // minimized.
    bool wasMinimized = window->minimized;
    window->minimized = false;
    window->maximized = false;
    SDL_RestoreWindow(window->sdl);
    if (wasMinimized) {
        RECT client = Win32_ClientRect(window);
        PLAT_PostMessage(reinterpret_cast<HWND>(window), WM_SIZE, SIZE_RESTORED,
                         PackPoint(client.right - client.left, client.bottom - client.top));
    }
}

// Maximized, the client area covers the screen.
void Maximize(Win32Window* window) {
    RECT frame = Win32_FrameExtents(window->style, window->exStyle, false);
    // The frame is pushed off the screen on each side. On a 1920x1080 screen, a sizing frame with
    // a caption gives -4, -23, 1924, 1084, from which Win32_ClientRect gets exactly 0, 0, 1920,
    // 1080.
    RECT rect = {-frame.left, -frame.top, GetSystemMetrics(SM_CXSCREEN) + frame.right,
                 GetSystemMetrics(SM_CYSCREEN) + frame.bottom};
    window->minimized = false;
    window->maximized = true;
    window->style = (window->style & ~WS_MINIMIZE) | WS_MAXIMIZE;
    MoveTo(window, rect);
    RECT client = Win32_ClientRect(window);
    // Posted after MoveTo, which may already have queued SIZE_RESTORED for the changed size, so
    // the program hears of the maximized state last. It is sent even when the size did not change.
    PLAT_PostMessage(reinterpret_cast<HWND>(window), WM_SIZE, SIZE_MAXIMIZED,
                     PackPoint(client.right - client.left, client.bottom - client.top));
}

}  // namespace

Win32Window::~Win32Window() = default;

Win32Window* Win32_FindWindow(HWND handle) {
    // The lookup can yield something other than a window, so the cast checks the type; a null or
    // foreign object comes out as null and sets the last error. PLAT_IsWindow and
    // Win32_GetWindowProc make the same check without setting it.
    auto* window = dynamic_cast<Win32Window*>(Win32_FindHandle(handle));
    if (!window) SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return window;
}

Win32Window* Win32_FindSdlWindow(unsigned int sdlWindowId) {
    for (Win32Window* window : g_windows)
        if (window->sdl && SDL_GetWindowID(window->sdl) == sdlWindowId) return window;
    return nullptr;
}

bool PLAT_IsWindow(HWND handle) { return dynamic_cast<Win32Window*>(Win32_FindHandle(handle)) != nullptr; }

void Win32_ForEachWindow(const std::function<void(Win32Window*)>& visit) {
    // Works on a copy, because a visit may change g_windows by creating a window or destroying the
    // one it was given. The copy holds plain pointers, so a visit must not destroy a window whose
    // turn is still to come.
    std::vector<Win32Window*> windows = g_windows;
    for (Win32Window* window : windows) visit(window);
}

// Only asks: each window gets WM_CLOSE through the queue and may decline it. The result tells
// whether there was a window to ask, not whether one closed.
bool PLAT_CloseWindows() {
    bool any = false;
    Win32_ForEachWindow([&](Win32Window* window) {
        any = true;
        PLAT_PostMessage(reinterpret_cast<HWND>(window), WM_CLOSE, 0, 0);
    });
    return any;
}

WNDPROC Win32_GetWindowProc(HWND handle) {
    auto* window = dynamic_cast<Win32Window*>(Win32_FindHandle(handle));
    return window ? window->procedure : nullptr;
}

// The widest border the style asks for wins, and a client edge adds to it. The caption and menu
// count at the top only. A sizing frame with a caption gives 4 at the sides and 4 + 19 = 23 at the
// top; with a client edge, 6 and 25.
RECT Win32_FrameExtents(DWORD style, DWORD exStyle, bool menu) {
    LONG border = 0;
    if (style & WS_THICKFRAME)
        border = kSizingFrame;
    else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
        border = kFixedFrame;
    else if (style & WS_BORDER)
        border = kThinBorder;
    if (exStyle & WS_EX_CLIENTEDGE) border += kClientEdge;
    LONG top = border;
    // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME together, so both must be set; testing for
    // either would give a caption to a window with a plain border.
    if ((style & WS_CAPTION) == WS_CAPTION) top += kCaption;
    if (menu) top += kMenu;
    return RECT{border, top, border, border};
}

RECT Win32_ClientRect(const Win32Window* window) {
    RECT frame = Win32_FrameExtents(window->style, window->exStyle, false);
    RECT client = {window->rect.left + frame.left, window->rect.top + frame.top, window->rect.right - frame.right,
                   window->rect.bottom - frame.bottom};
    // An outer rectangle smaller than its frame yields an empty client area, not an inverted one:
    // 5 wide with borders of 4 gives left 4 and right 1, so right becomes 4.
    if (client.right < client.left) client.right = client.left;
    if (client.bottom < client.top) client.bottom = client.top;
    return client;
}

void Win32_ApplyGeometry(Win32Window* window) {
    RECT client = Win32_ClientRect(window);
    // Stored even when SDL is not told, since ScreenToClient and the pointer reading take the
    // client origin from here.
    window->clientX.store(client.left);
    window->clientY.store(client.top);
    // While SDL has the window full screen, its position and size are not the program's rectangle,
    // so SDL is left alone.
    if (!window->sdl || window->sdlFullScreen) return;
    SDL_SetWindowPosition(window->sdl, client.left, client.top);
    SDL_SetWindowSize(window->sdl, std::max<LONG>(1, client.right - client.left),
                      std::max<LONG>(1, client.bottom - client.top));
}

// Asks the window procedure for its size limits and turns them into client sizes for SDL. The
// program answers in outer sizes, so the frame comes off: a minimum of 648 with borders of 4 means
// a client at least 640 wide. The procedure is called directly and runs before this returns.
Win32Limits Win32_ApplyLimits(Win32Window* window) {
    RECT frame = Win32_FrameExtents(window->style, window->exStyle, false);
    LONG frameWidth = frame.left + frame.right;
    LONG frameHeight = frame.top + frame.bottom;
    MINMAXINFO info = {};
    info.ptMaxSize = {GetSystemMetrics(SM_CXSCREEN) + frameWidth, GetSystemMetrics(SM_CYSCREEN) + frameHeight};
    info.ptMaxPosition = {-frame.left, -frame.top};
    info.ptMinTrackSize = {frameWidth + 1, frameHeight + 1};
    info.ptMaxTrackSize = {kNoLimit + frameWidth, kNoLimit + frameHeight};
    // Cleared before the procedure runs, so that a move or resize made from within it marks the
    // limits for another round.
    window->limitsDirty = false;
    if (window->procedure)
        window->procedure(reinterpret_cast<HWND>(window), WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    Win32Limits limits;
    limits.minWidth = std::clamp<LONG>(info.ptMinTrackSize.x - frameWidth, 1, kNoLimit);
    limits.minHeight = std::clamp<LONG>(info.ptMinTrackSize.y - frameHeight, 1, kNoLimit);
    // The minimum is the lower bound here, so a maximum below it is raised to meet it. The minimum
    // was itself held to kNoLimit, which keeps the bounds in the order std::clamp requires.
    limits.maxWidth = std::clamp<LONG>(info.ptMaxTrackSize.x - frameWidth, limits.minWidth, kNoLimit);
    limits.maxHeight = std::clamp<LONG>(info.ptMaxTrackSize.y - frameHeight, limits.minHeight, kNoLimit);
    if (window->sdl && !window->sdlFullScreen) {
        SDL_SetWindowMinimumSize(window->sdl, limits.minWidth, limits.minHeight);
        SDL_SetWindowMaximumSize(window->sdl, limits.maxWidth, limits.maxHeight);
    }
    return limits;
}

// Replaces the SDL window while the handle and the rest of the window's state stay. This is needed
// when depthBits or stencilBits change, as the GL attributes count only at creation. The new
// window is made before the old one goes, so a failure leaves the window as it was.
bool Win32_RecreateSdlWindow(Win32Window* window) {
    SDL_Window* old = window->sdl;
    // Asked before the old SDL window is destroyed, since the focus would go with it.
    bool focused = PLAT_GetFocusWindow() == reinterpret_cast<HWND>(window);
    if (!CreateSdlWindow(window)) {
        // CreateSdlWindow has overwritten the pointer with null by now, so the old one is put
        // back.
        window->sdl = old;
        return false;
    }
    if (old) SDL_DestroyWindow(old);
    if (focused) {
        SDL_RaiseWindow(window->sdl);
        SDL_SetWindowInputFocus(window->sdl);
    }
    // The new SDL window starts out windowed whatever the old one was; the flag has to say so
    // before the full-screen state is worked out again.
    window->sdlFullScreen = false;
    Win32_UpdateFullScreen(window);
    return true;
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU, HINSTANCE instance, LPVOID) {
    // Only top-level windows exist in this layer; a child window is refused.
    if (parent) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    if (!Win32_InitVideo()) return nullptr;
    auto* window = new Win32Window;
    if (!Win32_FindClass(className, &window->procedure, &window->className)) {
        delete window;
        // Set after the delete, so that nothing done while cleaning up can replace the error the
        // caller reads.
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    window->title = windowName ? windowName : "";
    window->instance = instance;
    // A new window starts neither minimized nor maximized, so the style must not claim otherwise;
    // ShowWindow sets these bits when the state really changes.
    window->style = style & ~(WS_MINIMIZE | WS_MAXIMIZE);
    window->exStyle = exStyle;
    window->rect = {x, y, x + std::max(width, 0), y + std::max(height, 0)};
    window->dc.window = window;
    window->depthBits = 16;
    if (!CreateSdlWindow(window)) {
        delete window;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // Drawn into by the window's GL contexts only.
    if (g_windows.empty()) SDL_DisableScreenSaver();
    // Listed only now, so the failures above have nothing to take back from g_windows.
    g_windows.push_back(window);
    Win32_ApplyGeometry(window);
    Win32_UpdateFullScreen(window);
    return reinterpret_cast<HWND>(window);
}

BOOL DestroyWindow(HWND handle) {
    Win32Window* window = Win32_FindWindow(handle);
    if (!window) return FALSE;
    // The focus and the queued messages are given up while the window still exists; afterwards
    // either would refer to a freed handle.
    if (PLAT_GetFocusWindow() == handle) Win32_SetFocusWindow(nullptr);
    Win32_DropMessages(handle);
    g_windows.erase(std::find(g_windows.begin(), g_windows.end(), window));
    if (window->sdl) SDL_DestroyWindow(window->sdl);
    delete window;
    // The last window gone, the screen saver may run again. With the display lost, SDL is not
    // asked, as the call would go to a server that no longer answers.
    if (g_windows.empty() && !Win32_DisplayLost()) SDL_EnableScreenSaver();
    return TRUE;
}

BOOL ShowWindow(HWND handle, int command) {
    Win32Window* window = Win32_FindWindow(handle);
    if (!window) return FALSE;
    // The result is the visibility before the call, so it is read before the switch changes the
    // style.
    BOOL wasVisible = (window->style & WS_VISIBLE) ? TRUE : FALSE;
    switch (command) {
        case SW_HIDE:
            window->style &= ~WS_VISIBLE;
            SDL_HideWindow(window->sdl);
            break;
        case SW_MINIMIZE:
            Show(window);
            Minimize(window);
            break;
        case SW_MAXIMIZE:
            Show(window);
            Maximize(window);
            break;
        case SW_SHOWNORMAL:
        case SW_RESTORE:
            Show(window);
            Restore(window);
            break;
        default:
            Show(window);
            break;
    }
    Win32_UpdateFullScreen(window);
    return wasVisible;
}

// The application becomes active within the call, as on Windows: the
// activation reaches the window procedure before the call returns.
BOOL SetForegroundWindow(HWND handle) {
    Win32Window* window = Win32_FindWindow(handle);
    if (!window) return FALSE;
    SDL_RaiseWindow(window->sdl);
    SDL_SetWindowInputFocus(window->sdl);
    return Win32_AwaitFocus(window) ? TRUE : FALSE;
}

HWND SetFocus(HWND handle) {
    // Read before the request, as the caller is owed the window that had the focus until now. Null
    // can mean a bad handle or that no window had it.
    HWND previous = PLAT_GetFocusWindow();
    Win32Window* window = Win32_FindWindow(handle);
    if (!window) return nullptr;
    SDL_SetWindowInputFocus(window->sdl);
    return previous;
}

// Keeps a count, not a switch: the pointer shows while the count is 0 or more. Two calls to hide
// leave -2, and it takes two calls to show before it appears again. The count moves even when the
// video can't start.
int ShowCursor(BOOL show) {
    g_cursorCount += show ? 1 : -1;
    if (Win32_InitVideo()) SDL_ShowCursor(g_cursorCount >= 0 ? SDL_ENABLE : SDL_DISABLE);
    return g_cursorCount;
}

BOOL SetWindowPos(HWND handle, HWND insertAfter, int x, int y, int width, int height, UINT flags) {
    Win32Window* window = Win32_FindWindow(handle);
    if (!window) return FALSE;
    // Topmost and its removal are the only orderings acted on; other values of insertAfter change
    // nothing. The bit is kept in exStyle so that an SDL window made later gets it too.
    if (!(flags & SWP_NOZORDER) && (insertAfter == HWND_TOPMOST || insertAfter == HWND_NOTOPMOST)) {
        if (insertAfter == HWND_TOPMOST)
            window->exStyle |= WS_EX_TOPMOST;
        else
            window->exStyle &= ~WS_EX_TOPMOST;
        SDL_SetWindowAlwaysOnTop(window->sdl, insertAfter == HWND_TOPMOST ? SDL_TRUE : SDL_FALSE);
    }
    RECT rect = window->rect;
    // A move keeps the size: 10, 10, 110, 60 moved to 200, 300 becomes 200, 300, 300, 350. The
    // size step below then measures from the new corner.
    if (!(flags & SWP_NOMOVE)) rect = {x, y, x + rect.right - rect.left, y + rect.bottom - rect.top};
    if (!(flags & SWP_NOSIZE)) {
        rect.right = rect.left + std::max(width, 0);
        rect.bottom = rect.top + std::max(height, 0);
    }
    MoveTo(window, rect);
    return TRUE;
}

BOOL MoveWindow(HWND handle, int x, int y, int width, int height, BOOL) {
    Win32Window* window = Win32_FindWindow(handle);
    if (!window) return FALSE;
    MoveTo(window, RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)});
    return TRUE;
}

BOOL GetWindowRect(HWND handle, LPRECT rect) {
    Win32Window* window = Win32_FindWindow(handle);
    if (!window || !rect) return FALSE;
    *rect = window->rect;
    return TRUE;
}

// The reverse of Win32_ClientRect, from a wanted client area to the outer rectangle. With a sizing
// frame and caption, 0, 0, 640, 480 becomes -4, -23, 644, 484, an outer size of 648x507.
BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle) {
    if (!rect) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    RECT frame = Win32_FrameExtents(style, exStyle, menu != FALSE);
    rect->left -= frame.left;
    rect->top -= frame.top;
    rect->right += frame.right;
    rect->bottom += frame.bottom;
    return TRUE;
}

BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu) { return AdjustWindowRectEx(rect, style, menu, 0); }

LONG GetWindowLongA(HWND handle, int index) {
    Win32Window* window = Win32_FindWindow(handle);
    if (!window) return 0;
    if (index == GWL_STYLE) return static_cast<LONG>(window->style);
    if (index == GWL_EXSTYLE) return static_cast<LONG>(window->exStyle);
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
}

// The visible bit shows or hides the window; minimized and maximized stay
// as the window is.
LONG SetWindowLongA(HWND handle, int index, LONG value) {
    Win32Window* window = Win32_FindWindow(handle);
    if (!window) return 0;
    auto bits = static_cast<DWORD>(value);
    LONG previous;
    if (index == GWL_STYLE) {
        previous = static_cast<LONG>(window->style);
        // Minimized and maximized are taken from the window, not from the caller's bits, so the
        // style keeps matching the minimized and maximized flags.
        DWORD kept = window->style & (WS_MINIMIZE | WS_MAXIMIZE);
        window->style = (bits & ~(WS_MINIMIZE | WS_MAXIMIZE)) | kept;
        if ((bits & WS_VISIBLE) && !(previous & WS_VISIBLE)) SDL_ShowWindow(window->sdl);
        if (!(bits & WS_VISIBLE) && (previous & WS_VISIBLE)) SDL_HideWindow(window->sdl);
    } else if (index == GWL_EXSTYLE) {
        previous = static_cast<LONG>(window->exStyle);
        window->exStyle = bits;
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    ApplyStyle(window);
    // A previous value of 0 is also what failure returns, so the last error is cleared to let the
    // caller tell the two apart.
    SetLastError(ERROR_SUCCESS);
    return previous;
}

BOOL ScreenToClient(HWND handle, LPPOINT point) {
    Win32Window* window = Win32_FindWindow(handle);
    if (!window || !point) return FALSE;
    // Uses the origin that Win32_ApplyGeometry stored: with the client area at 104, a screen x of
    // 500 becomes 396.
    point->x -= window->clientX.load();
    point->y -= window->clientY.load();
    return TRUE;
}

LRESULT DefWindowProcA(HWND handle, UINT message, WPARAM wParam, LPARAM) {
    Win32Window* window = Win32_FindWindow(handle);
    if (!window) return 0;
    // The low four bits of a system command are the system's own and are masked off: 0xF032 still
    // counts as SC_MAXIMIZE, 0xF030.
    if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_MAXIMIZE) ShowWindow(handle, SW_MAXIMIZE);
    // Closing goes through the window's own procedure, so the program can ask the user or refuse;
    // the window is destroyed only if WM_CLOSE comes back here. It returns at once because the
    // window may be gone by then.
    if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE) return window->procedure(handle, WM_CLOSE, 0, 0);
    if (message == WM_CLOSE) DestroyWindow(handle);
    return 0;
}
