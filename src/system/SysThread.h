// SYSTHREAD: the base class of worker threads. A derived class supplies the
// body (Run); stopping is cooperative: the body returns once it sees the
// stop request. A derived class that may be deleted while its body runs
// stops it in its own destructor (as CMouseThread does): the base's comes
// after the derived part is gone.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "platform/win32/win32_types.h"

// How long a stop waits for the body to return, in milliseconds; a body
// that takes longer is a fatal error.
#define SYSTHREAD_STOP_WAIT 5000

class SYSTHREAD {
public:
    SYSTHREAD();
    virtual void Run();
    virtual ~SYSTHREAD();
    SYSTHREAD(const SYSTHREAD&) = delete;
    SYSTHREAD& operator=(const SYSTHREAD&) = delete;

    // Starts a new thread running Run; returns once the body has begun.
    void Start(int priority);
    void SetPriority(int priority);
    // Asks the body to return, waits for it and closes the thread handle.
    void Stop();
    void Resume();

    std::atomic<uint8_t> m_bRunning;
    std::atomic<uint8_t> m_bStopRequest;
    std::atomic<uint8_t> m_bSuspended;
    HANDLE m_hThread;

protected:
    // The stop after the request is made (and the body woken): waits until
    // the body has returned, then closes the thread handle.
    void AwaitEnd();

private:
    static DWORD ThreadEntry(LPVOID parameter);
    // Set by the thread as it begins its body, so that Start also returns
    // for a body that ends at once.
    std::atomic<uint8_t> m_bStarted;
    // Told when the body begins and when it has returned.
    std::mutex m_Lock;
    std::condition_variable m_Changed;
};
