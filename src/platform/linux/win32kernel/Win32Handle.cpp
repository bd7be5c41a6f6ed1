// Threads and events.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/linux/win32kernel/win32_internal.h"

namespace {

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

bool Win32_IsThread(HANDLE handle) { return FindAs<Win32Thread>(handle) != nullptr; }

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
