// Threads, and the waits of events, over std::thread.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/linux/win32kernel/win32_sync.h"

namespace {

// Builds threads and event waits on the standard library. Destroying a thread object joins its
// thread, so closing the handle of a running thread blocks until it ends; a thread that destroys
// its own object is detached, because it cannot join itself. An event is a flag changed under its
// lock, with a condition variable to wake the waiters.
struct Win32Thread : Win32Handle {
    std::thread thread;
    ~Win32Thread() override {
        if (!thread.joinable()) return;
        if (thread.get_id() == std::this_thread::get_id())
            thread.detach();
        else
            thread.join();
    }
};

// Every event of this platform is one of these (Win32_NewEvent).
struct LockedEvent : Win32Event {
    std::mutex lock;
    std::condition_variable changed;
};

}  // namespace

HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD,
                    LPDWORD threadId) {
    auto* object = new Win32Thread;
    try {
        object->thread = std::thread([start, parameter] { start(parameter); });
    } catch (const std::system_error&) {
        delete object;
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    // The id is a hash cut to 32 bits, not the system's thread id.
    if (threadId) *threadId = static_cast<DWORD>(std::hash<std::thread::id>{}(object->thread.get_id()));
    return object;
}

bool Win32_IsThread(HANDLE handle) { return dynamic_cast<Win32Thread*>(Win32_FindHandle(handle)) != nullptr; }

Win32Event* Win32_NewEvent() { return new LockedEvent; }

void Win32_SignalEvent(Win32Event* base) {
    auto* event = static_cast<LockedEvent*>(base);
    {
        std::lock_guard<std::mutex> guard(event->lock);
        event->signalled = true;
    }
    // All waiters wake, but with an automatic event the first to get the lock clears the flag and
    // the others go on waiting.
    event->changed.notify_all();
}

DWORD Win32_WaitEvent(Win32Event* base, DWORD milliseconds) {
    auto* event = static_cast<LockedEvent*>(base);
    std::unique_lock<std::mutex> guard(event->lock);
    auto isSignalled = [event] { return event->signalled; };
    // The flag is tested before any sleep, so an event already signalled returns at once and a
    // wait of 0 ms is a plain poll.
    if (milliseconds == INFINITE)
        event->changed.wait(guard, isSignalled);
    else if (!event->changed.wait_for(guard, std::chrono::milliseconds(milliseconds), isSignalled))
        return WAIT_TIMEOUT;
    // Cleared under the lock that saw it set, so one signal releases one waiter.
    if (!event->manualReset) event->signalled = false;
    return WAIT_OBJECT_0;
}
