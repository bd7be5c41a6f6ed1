// Handles, threads and events.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_set>

#include "platform/linux/win32kernel/win32_internal.h"

namespace {

std::mutex g_handlesLock;
std::unordered_set<Win32Handle*>& Handles() {
    static std::unordered_set<Win32Handle*> handles;
    return handles;
}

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

struct Win32Event : Win32Handle {
    std::mutex lock;
    std::condition_variable changed;
    bool manualReset = false;
    bool signalled = false;
};

template <typename T>
T* FindAs(HANDLE handle) {
    return dynamic_cast<T*>(Win32_FindHandle(handle));
}

}  // namespace

Win32Handle::Win32Handle() {
    std::lock_guard<std::mutex> guard(g_handlesLock);
    Handles().insert(this);
}

Win32Handle::~Win32Handle() {
    std::lock_guard<std::mutex> guard(g_handlesLock);
    Handles().erase(this);
}

Win32Handle* Win32_FindHandle(HANDLE handle) {
    std::lock_guard<std::mutex> guard(g_handlesLock);
    auto* candidate = static_cast<Win32Handle*>(handle);
    return Handles().count(candidate) ? candidate : nullptr;
}

bool PLAT_IsHandle(HANDLE handle) { return Win32_FindHandle(handle) != nullptr; }

BOOL CloseHandle(HANDLE handle) {
    Win32Handle* object = Win32_FindHandle(handle);
    if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    delete object;
    return TRUE;
}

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
    if (threadId) *threadId = static_cast<DWORD>(std::hash<std::thread::id>{}(object->thread.get_id()));
    return object;
}

// Linux gives unprivileged processes no higher priorities; the call only
// checks the handle.
BOOL SetThreadPriority(HANDLE thread, int) {
    if (FindAs<Win32Thread>(thread)) return TRUE;
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

// No thread of this layer is ever suspended: the previous suspend count is 0.
DWORD ResumeThread(HANDLE thread) {
    if (FindAs<Win32Thread>(thread)) return 0;
    SetLastError(ERROR_INVALID_HANDLE);
    return static_cast<DWORD>(-1);
}

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR) {
    auto* event = new Win32Event;
    event->manualReset = manualReset != FALSE;
    event->signalled = initialState != FALSE;
    return event;
}

BOOL SetEvent(HANDLE handle) {
    Win32Event* event = FindAs<Win32Event>(handle);
    if (!event) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    {
        std::lock_guard<std::mutex> guard(event->lock);
        event->signalled = true;
    }
    event->changed.notify_all();
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    Win32Event* event = FindAs<Win32Event>(handle);
    if (!event) {
        SetLastError(ERROR_INVALID_HANDLE);
        return WAIT_FAILED;
    }
    std::unique_lock<std::mutex> guard(event->lock);
    auto isSignalled = [event] { return event->signalled; };
    if (milliseconds == INFINITE)
        event->changed.wait(guard, isSignalled);
    else if (!event->changed.wait_for(guard, std::chrono::milliseconds(milliseconds), isSignalled))
        return WAIT_TIMEOUT;
    if (!event->manualReset) event->signalled = false;
    return WAIT_OBJECT_0;
}
