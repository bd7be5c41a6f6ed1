#include "system/SysThread.h"

#include <chrono>

#include "platform/win32/windows.h"
#include "system/System.h"

SYSTHREAD::SYSTHREAD() : m_bRunning(0), m_bStopRequest(0), m_bSuspended(0), m_hThread(nullptr), m_bStarted(0) {}

void SYSTHREAD::Run() {}

SYSTHREAD::~SYSTHREAD() {
    if (m_bRunning) Stop();
    if (m_hThread) CloseHandle(m_hThread);
}

// The flags change under the lock, and the waiting side is told before the
// lock is let go: once it sees the body returned, the thread no longer
// touches the object.
DWORD SYSTHREAD::ThreadEntry(LPVOID parameter) {
    auto* thread = static_cast<SYSTHREAD*>(parameter);
    {
        std::lock_guard<std::mutex> guard(thread->m_Lock);
        thread->m_bRunning = 1;
        thread->m_bStarted = 1;
        thread->m_Changed.notify_all();
    }
    thread->Run();
    std::lock_guard<std::mutex> guard(thread->m_Lock);
    thread->m_bRunning = 0;
    thread->m_Changed.notify_all();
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
    std::unique_lock<std::mutex> guard(m_Lock);
    m_Changed.wait(guard, [this] { return m_bStarted != 0; });
}

void SYSTHREAD::SetPriority(int priority) {
    if (m_hThread) SetThreadPriority(m_hThread, priority);
}

void SYSTHREAD::Stop() {
    if (!m_hThread || !m_bRunning) return;
    if (m_bSuspended) Resume();
    m_bStopRequest = 1;
    AwaitEnd();
}

// A body that does not return in time keeps its thread handle: closing it
// would wait for the thread.
void SYSTHREAD::AwaitEnd() {
    {
        std::unique_lock<std::mutex> guard(m_Lock);
        if (!m_Changed.wait_for(guard, std::chrono::milliseconds(SYSTHREAD_STOP_WAIT),
                                [this] { return m_bRunning == 0; })) {
            guard.unlock();
            SYS_Error("SYSTHREAD::Stop() -> Thread doesn't stop!");
        }
    }
    CloseHandle(m_hThread);
    m_hThread = nullptr;
}

void SYSTHREAD::Resume() {
    m_bSuspended = 0;
    if (m_hThread) ResumeThread(m_hThread);
}
