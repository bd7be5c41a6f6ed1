#include "input/CMouseThread.h"

#include "platform/win32/windows.h"
#include "system/System.h"

CMouseThread::CMouseThread(CInput* input, HANDLE event) : m_pfnWork(nullptr), m_pInput(input), m_hEvent(event) {}

void CMouseThread::Run() {
    while (!m_bStopRequest) {
        if (WaitForSingleObject(m_hEvent, INFINITE) == WAIT_OBJECT_0 && !m_bStopRequest && SYS_IsActive() && m_pfnWork)
            m_pfnWork(0);
    }
}

// The body waits on the event, so the plain stop of the base class would
// wait for ever.
CMouseThread::~CMouseThread() { StopAndWake(); }

void CMouseThread::StopAndWake() {
    if (!m_hThread || !m_bRunning) return;
    if (m_bSuspended) Resume();
    m_bStopRequest = 1;
    SetEvent(m_hEvent);
    AwaitEnd();
}
