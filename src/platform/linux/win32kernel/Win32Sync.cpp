// Events: made, set and waited for through their handles; the waits are
// each platform's (win32_sync.h).
#include "platform/linux/win32kernel/win32_sync.h"

namespace {

// The event of that handle, or null with ERROR_INVALID_HANDLE set.
Win32Event* FindEvent(HANDLE handle) {
    auto* event = dynamic_cast<Win32Event*>(Win32_FindHandle(handle));
    if (!event) SetLastError(ERROR_INVALID_HANDLE);
    return event;
}

}  // namespace

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR) {
    Win32Event* event = Win32_NewEvent();
    event->manualReset = manualReset != FALSE;
    event->signalled = initialState != FALSE;
    return event;
}

BOOL SetEvent(HANDLE handle) {
    Win32Event* event = FindEvent(handle);
    if (!event) return FALSE;
    Win32_SignalEvent(event);
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
    Win32Event* event = FindEvent(handle);
    if (!event) return WAIT_FAILED;
    return Win32_WaitEvent(event, milliseconds);
}
