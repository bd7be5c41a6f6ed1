// The message queue: PeekMessageA, WaitMessage, DispatchMessageA.
#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/linux/win32kernel/win32_internal.h"

namespace {

// Holds one message queue for the whole process, in order of posting. PLAT_PostMessage appends
// under the lock, PeekMessageA pumps the system's events and then takes the first message that
// matches, and DispatchMessageA hands it to the procedure the window part names. Without a window
// part the queue still works, but nothing is pumped or dispatched.
std::mutex g_queueLock;
std::deque<MSG> g_queue;
const Win32WindowPart* g_windowPart = nullptr;

// How long WaitMessage sleeps between looks at the system's events.
const DWORD kWaitSlice = 10;

bool Matches(const MSG& message, HWND window, UINT filterMin, UINT filterMax) {
    if (window && message.hwnd != window) return false;
    // Two zeros mean no filter; otherwise both ends are included, so 256 to 264 accepts 264 and
    // refuses 265.
    if (filterMin == 0 && filterMax == 0) return true;
    return message.message >= filterMin && message.message <= filterMax;
}

void PumpEvents(DWORD waitMilliseconds) {
    if (g_windowPart)
        g_windowPart->pumpEvents(waitMilliseconds);
    else if (waitMilliseconds)
        std::this_thread::sleep_for(std::chrono::milliseconds(waitMilliseconds));
}

}  // namespace

void Win32_SetWindowPart(const Win32WindowPart* part) { g_windowPart = part; }

const Win32WindowPart* Win32_GetWindowPart() { return g_windowPart; }

void PLAT_PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG entry = {};
    entry.hwnd = window;
    entry.message = message;
    entry.wParam = wParam;
    entry.lParam = lParam;
    entry.time = GetTickCount();
    std::lock_guard<std::mutex> guard(g_queueLock);
    g_queue.push_back(entry);
}

void Win32_DropMessages(HWND window) {
    std::lock_guard<std::mutex> guard(g_queueLock);
    // Removes the messages still queued for this window, so that they are not dispatched to it
    // later; the others keep their order.
    g_queue.erase(
        std::remove_if(g_queue.begin(), g_queue.end(), [window](const MSG& entry) { return entry.hwnd == window; }),
        g_queue.end());
}

BOOL PeekMessageA(LPMSG message, HWND window, UINT filterMin, UINT filterMax, UINT removeFlag) {
    // Pump before taking the lock: a message posted during the pump needs the same lock, which is
    // not recursive.
    PumpEvents(0);
    std::lock_guard<std::mutex> guard(g_queueLock);
    for (auto it = g_queue.begin(); it != g_queue.end(); ++it) {
        if (!Matches(*it, window, filterMin, filterMax)) continue;
        *message = *it;
        // Without PM_REMOVE the message stays queued and the next look finds it again. Erasing
        // invalidates the iterator, so the loop must end here.
        if (removeFlag & PM_REMOVE) g_queue.erase(it);
        return TRUE;
    }
    return FALSE;
}

// Characters are never asked for: nothing to translate.
BOOL TranslateMessage(const MSG*) { return FALSE; }

LRESULT DispatchMessageA(const MSG* message) {
    WNDPROC procedure = g_windowPart ? g_windowPart->windowProc(message->hwnd) : nullptr;
    if (!procedure) return 0;
    return procedure(message->hwnd, message->message, message->wParam, message->lParam);
}

BOOL WaitMessage() {
    for (;;) {
        {
            std::lock_guard<std::mutex> guard(g_queueLock);
            // Any queued message ends the wait, even one already peeked at and left there.
            if (!g_queue.empty()) return TRUE;
        }
        // Runs with the lock released, so other threads can post; without a window part, their
        // message is noticed after the current slice of about 10 ms.
        PumpEvents(kWaitSlice);
    }
}
