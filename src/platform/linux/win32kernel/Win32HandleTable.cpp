// The table of live handles, and what every kind of handle shares.
#include <mutex>
#include <unordered_set>

#include "platform/linux/win32kernel/win32_internal.h"

namespace {

std::mutex g_handlesLock;
std::unordered_set<Win32Handle*>& Handles() {
    static std::unordered_set<Win32Handle*> handles;
    return handles;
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

// No process gets higher priorities here (Linux gives an unprivileged one
// none, a browser none at all); the call only checks the handle.
BOOL SetThreadPriority(HANDLE thread, int) {
    if (Win32_IsThread(thread)) return TRUE;
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

// No thread of this layer is ever suspended: the previous suspend count is 0.
DWORD ResumeThread(HANDLE thread) {
    if (Win32_IsThread(thread)) return 0;
    SetLastError(ERROR_INVALID_HANDLE);
    return static_cast<DWORD>(-1);
}
