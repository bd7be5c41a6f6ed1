// Events, the kernel part's one kind of synchronisation object: what is the
// same however a platform runs its threads (Win32Sync.cpp), and what each
// platform provides for its waits (Win32Handle.cpp over std::thread, the
// browser's WebThread.cpp over fibers).
#pragma once

#include "platform/linux/win32kernel/win32_internal.h"

// An event as CreateEventA makes it; the platform's own kind derives from it.
struct Win32Event : Win32Handle {
    bool manualReset = false;
    bool signalled = false;
};

// Provided by each platform: a new event of its kind; setting an event
// (signalled, and the waits it ends); a wait for one, with what
// WaitForSingleObject returns.
Win32Event* Win32_NewEvent();
void Win32_SignalEvent(Win32Event* event);
DWORD Win32_WaitEvent(Win32Event* event, DWORD milliseconds);
