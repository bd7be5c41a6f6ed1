// CInput: DirectInput keyboard and mouse turned into engine events, and the
// table of keys held down.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>

#include "platform/dinput/dinput.h"
#include "platform/win32/windows.h"
#include "window/CWnd.h"

class CMouseThread;

class CInput {
public:
    CInput();
    virtual ~CInput();
    CInput(const CInput&) = delete;
    CInput& operator=(const CInput&) = delete;

    void Create(HINSTANCE instance, HWND window, int exclusive);
    void CreateFromApp(CWnd* app);
    void AcquireKeyboard();
    void AcquireMouse();

    static void PollKeyboard(uint32_t count);
    static void MouseExclusive(uint32_t argument);
    static void OnActivate(void* data);
    static void OnShutdown(void* data);

    int32_t* m_pKeys;
    // Written by the mouse thread (the acquisition flags by both threads).
    std::atomic<int32_t> m_nMouseX;
    std::atomic<int32_t> m_nMouseY;
    std::atomic<int32_t> m_bMouseInside;
    int32_t m_nMinX;
    int32_t m_nMinY;
    int32_t m_nMaxX;
    int32_t m_nMaxY;
    std::atomic<int32_t> m_bLeftButton;
    std::atomic<int32_t> m_bRightButton;
    int32_t m_bKeyboardLost;
    std::atomic<int32_t> m_bMouseLost;
    LPDIRECTINPUT m_lpDI;
    LPDIRECTINPUTDEVICE m_lpDIKeyboard;
    LPDIRECTINPUTDEVICE m_lpDIMouse;
    HWND m_hWnd;
    std::atomic<int32_t> m_bMouseAcquired;
    int32_t m_bKeyboardAcquired;
    int32_t m_bMouseExclusive;
    CMouseThread* m_pMouseThread;
    HANDLE m_hMouseEvent;

private:
    // Mouse events are made on the mouse thread and sent on the main thread
    // (by the keyboard poll), so that responders never run on two threads.
    struct MouseEvent {
        uint32_t code;
        int32_t words[4];
    };
    void QueueMouseEvent(uint32_t code, int32_t a, int32_t b, int32_t c, int32_t d);
    void SendMouseEvents();
    void DropMouseEvents();
    void FlushMotion(int32_t x, int32_t y);
    void Button(uint32_t offset, DWORD data);
    void ReadMouseExclusive();
    void ReadMouseShared();

    std::mutex m_mouseLock;
    std::deque<MouseEvent> m_mouseEvents;
    // A mouse read failure found on the mouse thread, reported on the main one.
    std::atomic<HRESULT> m_hrMouseFailure;
    bool m_bPolling;
};

void DI_Check(HRESULT result, const char* context);
const char* DI_ErrorName(HRESULT result);

// The one input object, or null.
extern CInput* g_pInput;
