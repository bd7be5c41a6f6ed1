// CWnd: the application's one top-level window, and the window procedure
// that turns its messages into engine events.
#pragma once

#include <cstdint>

#include "platform/win32/windows.h"

// Payload of SYS_EV_WINMESSAGE. Only the words each message fills are
// defined. The parameter is pointer-sized: for WM_GETMINMAXINFO it points to
// the system's MINMAXINFO record.
struct SYS_WINMSG {
    uint32_t dwMessage;
    LPARAM lParam;
    uint32_t dwWidth;
    uint32_t dwHeight;
};

class CWnd {
public:
    CWnd();
    virtual ~CWnd();
    CWnd(const CWnd&) = delete;
    CWnd& operator=(const CWnd&) = delete;

    // Each does nothing while there is no window.
    void SetIcon(WORD resource);
    void SetPosition(int x, int y);
    void SetClientSize(int width, int height);
    void Center();
    void SetStyle(DWORD style);

    HINSTANCE m_hInstance;
    HWND m_hWnd;
    char* m_pszClassName;
    BOOL m_bMenu;
};

LRESULT SYS_WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
