// Threads and events in a browser built without threads (so the
// page needs no cross-origin isolation). A thread is a fiber with a stack
// of its own: it starts at once and runs until it waits for an event that
// is not set, or ends; SetEvent runs the fibers waiting for that event
// until they wait again. The engine's threads only wait for events the main
// thread sets, so this keeps their order. A wait with a timeout on the main
// thread gives the browser the time (the main loop's wait for messages).
#include <emscripten.h>
#include <emscripten/fiber.h>

#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

#include "platform/linux/win32kernel/win32_sync.h"

namespace {

const size_t kStackSize = 256 * 1024;
const size_t kAsyncifyStackSize = 64 * 1024;

struct Win32Thread;

std::vector<Win32Thread*> g_threads;

struct Win32Thread : Win32Handle {
    emscripten_fiber_t fiber;
    std::unique_ptr<char[]> stack{new char[kStackSize]};
    std::unique_ptr<char[]> asyncifyStack{new char[kAsyncifyStackSize]};
    LPTHREAD_START_ROUTINE start = nullptr;
    LPVOID parameter = nullptr;
    Win32Event* waitingFor = nullptr;
    bool ended = false;
    // A fiber closed while it waits is never run again, so its stack may go.
    ~Win32Thread() override;
};

emscripten_fiber_t g_mainFiber;
char g_mainAsyncifyStack[kAsyncifyStackSize];
bool g_mainFiberMade = false;
Win32Thread* g_current = nullptr;  // null: the main thread

Win32Thread::~Win32Thread() { g_threads.erase(std::remove(g_threads.begin(), g_threads.end(), this), g_threads.end()); }

void FiberEntry(void* argument) {
    auto* thread = static_cast<Win32Thread*>(argument);
    thread->start(thread->parameter);
    thread->ended = true;
    g_current = nullptr;
    emscripten_fiber_swap(&thread->fiber, &g_mainFiber);
}

// Runs THREAD from the main thread until it waits or ends.
void RunFiber(Win32Thread* thread) {
    g_current = thread;
    emscripten_fiber_swap(&g_mainFiber, &thread->fiber);
    g_current = nullptr;
}

}  // namespace

// Threads start from the main thread only (the engine's do).
HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE start, LPVOID parameter, DWORD,
                    LPDWORD threadId) {
    if (g_current) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (!g_mainFiberMade) {
        emscripten_fiber_init_from_current_context(&g_mainFiber, g_mainAsyncifyStack, kAsyncifyStackSize);
        g_mainFiberMade = true;
    }
    auto* thread = new Win32Thread;
    thread->start = start;
    thread->parameter = parameter;
    emscripten_fiber_init(&thread->fiber, FiberEntry, thread, thread->stack.get(), kStackSize,
                          thread->asyncifyStack.get(), kAsyncifyStackSize);
    g_threads.push_back(thread);
    if (threadId) *threadId = static_cast<DWORD>(g_threads.size());
    RunFiber(thread);
    return thread;
}

bool Win32_IsThread(HANDLE handle) { return dynamic_cast<Win32Thread*>(Win32_FindHandle(handle)) != nullptr; }

Win32Event* Win32_NewEvent() { return new Win32Event; }

void Win32_SignalEvent(Win32Event* event) {
    event->signalled = true;
    if (g_current) return;
    // The waiting fibers run now, each until it waits again.
    std::vector<Win32Thread*> waiting;
    for (Win32Thread* thread : g_threads)
        if (thread->waitingFor == event && !thread->ended) waiting.push_back(thread);
    for (Win32Thread* thread : waiting) {
        if (!event->signalled) break;
        thread->waitingFor = nullptr;
        if (!event->manualReset) event->signalled = false;
        RunFiber(thread);
    }
}

DWORD Win32_WaitEvent(Win32Event* event, DWORD milliseconds) {
    if (Win32Thread* self = g_current) {
        if (!event->signalled) {
            if (milliseconds != INFINITE) return WAIT_TIMEOUT;
            // Back to the main thread; SetEvent runs this fiber again.
            self->waitingFor = event;
            g_current = nullptr;
            emscripten_fiber_swap(&self->fiber, &g_mainFiber);
            return WAIT_OBJECT_0;
        }
    } else if (!event->signalled) {
        // Nothing on the main thread sets it while the main thread waits:
        // only the time passes.
        if (milliseconds != INFINITE && milliseconds) emscripten_sleep(milliseconds);
        if (!event->signalled) return WAIT_TIMEOUT;
    }
    if (!event->manualReset) event->signalled = false;
    return WAIT_OBJECT_0;
}

// The browser does not say which cores the page may use: as many as it has.
unsigned PLAT_UsableCores() { return std::max(1u, std::thread::hardware_concurrency()); }
