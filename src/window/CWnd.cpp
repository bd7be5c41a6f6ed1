/*
 * Wraps the Win32 calls that change a window's icon, position, size and style, and holds the
 * window procedure that feeds the engine. SYS_WindowProc uses no CWnd object: it packs move, size,
 * maximize and min/max messages into SYS_WINMSG events, turns activation into SYS_SetActive, and
 * leaves what it does not finish to DefWindowProcA.
 */
#include "window/CWnd.h"

#include <cstdlib>

#include "system/System.h"

namespace {

void SendWinMessage(uint32_t message, LPARAM parameter, uint32_t width = 0, uint32_t height = 0) {
    // The payload lives on this stack frame, so its address is valid only until the function
    // returns.
    SYS_WINMSG payload = {message, parameter, width, height};
    SYS_SendEvent(SYS_EV_WINMESSAGE, &payload);
}

}  // namespace

CWnd::CWnd() : m_hInstance(nullptr), m_hWnd(nullptr), m_pszClassName(nullptr), m_bMenu(0) {}

CWnd::~CWnd() {
    // Released with free, so a stored class name must come from malloc or a relative of it; null
    // is fine.
    free(m_pszClassName);
    m_pszClassName = nullptr;
}

void CWnd::SetIcon(WORD resource) {
    if (!m_hWnd) return;
    HICON icon = LoadIconA(m_hInstance, MAKEINTRESOURCEA(resource));
#ifdef _WIN64
    // 64-bit Windows keeps the icon handle whole: the pointer-sized call.
    const bool set = SetClassLongPtrA(m_hWnd, GCLP_HICON, reinterpret_cast<LONG_PTR>(icon)) != 0;
#else
    const bool set = SetClassLongA(m_hWnd, GCL_HICON, static_cast<LONG>(reinterpret_cast<LONG_PTR>(icon))) != 0;
#endif
    if (!set) SYS_ErrorLast("CWnd->SetIcon::SetClassLong()");
}

void CWnd::SetPosition(int x, int y) {
    if (!m_hWnd) return;
    SetWindowPos(m_hWnd, HWND_TOPMOST, x, y, 0, 0, SWP_NOSIZE);
}

void CWnd::SetClientSize(int width, int height) {
    if (!m_hWnd) return;
    RECT rect = {0, 0, width, height};
    // Grows the client rectangle by the frame, so left and top turn negative and only the
    // differences count. With a frame of 4 and a caption of 19, 800 x 600 becomes 808 x 627.
    AdjustWindowRect(&rect, static_cast<DWORD>(GetWindowLongA(m_hWnd, GWL_STYLE)), m_bMenu);
    RECT outer;
    GetWindowRect(m_hWnd, &outer);
    MoveWindow(m_hWnd, outer.left, outer.top, rect.right - rect.left, rect.bottom - rect.top, TRUE);
}

void CWnd::Center() {
    if (!m_hWnd) return;
    RECT outer;
    GetWindowRect(m_hWnd, &outer);
    // A window larger than the screen gets a negative origin: (800 - 808) >> 1 is -4.
    int x = (GetSystemMetrics(SM_CXSCREEN) - (outer.right - outer.left)) >> 1;
    int y = (GetSystemMetrics(SM_CYSCREEN) - (outer.bottom - outer.top)) >> 1;
    SetWindowPos(m_hWnd, HWND_TOPMOST, x, y, 0, 0, SWP_NOSIZE);
}

void CWnd::SetStyle(DWORD style) {
    if (!m_hWnd) return;
    if (!SetWindowLongA(m_hWnd, GWL_STYLE, static_cast<LONG>(style))) SYS_ErrorLast("CWnd->SetStyle::SetWindowLong()");
}

// A maximize is never passed on: the device decides (it ignores it). The
// screen saver and monitor power-saving requests are swallowed.
LRESULT SYS_WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_MOVE:
            SendWinMessage(WM_MOVE, lParam);
            return 1;
        case WM_SIZE:
            if (wParam == SIZE_MAXIMIZED) {
                SendWinMessage(WM_SYSCOMMAND, SC_MAXIMIZE);
                return 0;
            }
            if (wParam == SIZE_RESTORED) {
                SendWinMessage(WM_SIZE, 0, LOWORD(lParam), HIWORD(lParam));
                return 0;
            }
            break;
        case WM_CLOSE:
        case WM_QUIT:
            SYS_Quit();
        case WM_ACTIVATEAPP:
            if (wParam) {
                SYS_Log("WINMESSAGE: WM_ACTIVATEAPP = activating");
                SYS_SetActive(1);
            } else {
                // Deactivation logs after the state change, activation before it; the device test
                // compares this order.
                SYS_SetActive(0);
                SYS_Log("WINMESSAGE: WM_ACTIVATEAPP = deactivating");
            }
            return 0;
        case WM_GETMINMAXINFO:
            // Responders get the system's own record, so what they write there is the answer to
            // the message.
            SendWinMessage(WM_GETMINMAXINFO, lParam);
            return 0;
        case WM_SYSCOMMAND:
            if (wParam == SC_MAXIMIZE) {
                SendWinMessage(WM_SYSCOMMAND, SC_MAXIMIZE);
                return 0;
            }
            if (wParam == SC_SCREENSAVE || wParam == SC_MONITORPOWER) return 0;
            break;
        default:
            break;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}
