#include "system/SysThread.h"

#include "system/System.h"

SYSTHREAD::SYSTHREAD() : m_bRunning(0), m_bStopRequest(0), m_bSuspended(0), m_hThread(nullptr), m_bStarted(0) {}

void SYSTHREAD::Run() {}

SYSTHREAD::~SYSTHREAD() {
    if (m_bRunning) Stop();
    if (m_hThread) CloseHandle(m_hThread);
}

DWORD SYSTHREAD::ThreadEntry(LPVOID parameter) {
    auto* thread = static_cast<SYSTHREAD*>(parameter);
    thread->m_bRunning = 1;
    thread->m_bStarted = 1;
    thread->Run();
    thread->m_bRunning = 0;
    return 0;
}

void SYSTHREAD::Start(int priority) {
    if (m_bRunning) Stop();
    // A body that ended on its own left its handle behind.
    if (m_hThread) {
        CloseHandle(m_hThread);
        m_hThread = nullptr;
    }
    m_bStopRequest = 0;
    m_bSuspended = 0;
    m_bStarted = 0;
    m_hThread = CreateThread(nullptr, 0, ThreadEntry, this, 0, nullptr);
    if (!m_hThread) SYS_Error("SYSTHREAD::Start() -> Can't create thread!");
    SetPriority(priority);
    while (!m_bStarted) Sleep(0);
}

void SYSTHREAD::SetPriority(int priority) {
    if (m_hThread) SetThreadPriority(m_hThread, priority);
}

void SYSTHREAD::Stop() {
    if (!m_hThread || !m_bRunning) return;
    if (m_bSuspended) Resume();
    m_bStopRequest = 1;
    while (m_bRunning) Sleep(0);
    CloseHandle(m_hThread);
    m_hThread = nullptr;
}

void SYSTHREAD::Resume() {
    m_bSuspended = 0;
    if (m_hThread) ResumeThread(m_hThread);
}
