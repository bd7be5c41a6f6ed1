// Events, responders, timers and the main loop.
#include <cstring>

#include "platform/win32/windows.h"
#include "system/CNodeList.h"
#include "system/SystemInternal.h"

namespace {

enum { kRequestAdd = 1, kRequestRemove = 2 };

// A registration change requested while an event is being dispatched.
struct SYS_REQUEST {
    SYS_RESPONDERPROC pfnCallback;
    uint32_t dwCode;
    uint32_t dwPriority;
    uint32_t dwKind;
};

bool g_bInitialized = false;
int g_bActive = 0;
// A timer keeps its phase at the first activation; later activations move
// it by the time spent inactive.
bool g_bDeactivated = false;
uint32_t g_dwLastDeactivation = 0;

SYS_TIMER g_aTimers[SYS_MAX_TIMERS];
uint32_t g_nTimers = 0;

SYS_RESPONDER g_aResponders[SYS_EVENT_CODES][SYS_MAX_RESPONDERS];
uint32_t g_anResponders[SYS_EVENT_CODES];

// Slot 0 holds the running registration stamp; each dispatch under way
// occupies one further slot.
uint32_t g_adwStamps[SYS_MAX_NESTING + 1];
uint32_t* g_pStamp = g_adwStamps;
// Dispatches under way; the dispatching flag is "depth above 0". Queued
// changes are applied when the outermost dispatch ends.
int g_nDispatchDepth = 0;
CNodeList g_Requests;

// The shutdown event's dispatch keeps its place while it is under way: a
// fatal error in one of its responders shuts down again from inside that
// responder, and the dispatch then goes on with the next row.
bool g_bShutdownDispatch = false;
uint32_t g_nShutdownRow = 0;

// A callback's address as the hexadecimal digits of its messages.
template <typename Callback>
unsigned long AddressOf(Callback callback) {
    return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(callback));
}

int FindTimer(SYS_TIMERPROC callback) {
    for (uint32_t i = 0; i < g_nTimers; i++)
        if (g_aTimers[i].pfnCallback == callback) return static_cast<int>(i);
    return -1;
}

void QueueRequest(SYS_RESPONDERPROC callback, uint32_t code, uint32_t priority, uint32_t kind) {
    auto* request = static_cast<SYS_REQUEST*>(SYS_SAFEMALLOC(sizeof(SYS_REQUEST)));
    if (!request) return;
    request->pfnCallback = callback;
    request->dwCode = code;
    request->dwPriority = priority;
    request->dwKind = kind;
    g_Requests.Add(request);
}

void ReleaseRequests(bool apply) {
    for (SYS_NODE* node = g_Requests.GetFirst(); node; node = node->pNext) {
        auto* request = static_cast<SYS_REQUEST*>(node->pData);
        if (apply && request->dwKind == kRequestAdd)
            SYS_AddResponder(request->pfnCallback, request->dwCode, request->dwPriority);
        else if (apply && request->dwKind == kRequestRemove)
            SYS_RemoveResponder(request->pfnCallback);
        SYS_SAFEFREE(request);
    }
    g_Requests.Clear();
}

// One dispatch under way: takes a stamp slot, and gives it back (with the
// stamps issued meanwhile) however the dispatch ends.
class DispatchScope {
public:
    DispatchScope() {
        g_nDispatchDepth++;
        uint32_t stamp = *g_pStamp;
        g_pStamp++;
        *g_pStamp = stamp;
    }
    ~DispatchScope() {
        g_pStamp[-1] = *g_pStamp;
        g_pStamp--;
        g_nDispatchDepth--;
    }
    DispatchScope(const DispatchScope&) = delete;
    DispatchScope& operator=(const DispatchScope&) = delete;
};

// Calls the responders of code from row on; row is past each one before it
// is called.
void CallResponders(uint32_t code, void* data, uint32_t& row) {
    DispatchScope scope;
    uint32_t stamp = *g_pStamp;
    uint32_t end = g_anResponders[code];
    while (row < end) {
        const SYS_RESPONDER& responder = g_aResponders[code][row++];
        if (responder.dwStamp <= stamp) responder.pfnCallback(data);
    }
}

void DispatchShutdown(void* data) {
    if (!g_bShutdownDispatch) g_nShutdownRow = 0;
    g_bShutdownDispatch = true;
    CallResponders(SYS_EV_SHUTDOWN, data, g_nShutdownRow);
    g_bShutdownDispatch = false;
}

void RunTimers() {
    for (uint32_t i = 0; i < g_nTimers; i++) {
        SYS_TIMER& timer = g_aTimers[i];
        if (timer.dwInterval == 0) {
            timer.pfnCallback(1);
            continue;
        }
        uint32_t late = GetTickCount() - timer.dwDue;
        if (static_cast<int32_t>(late) < 0) continue;
        timer.dwDue += timer.dwInterval;
        if (late >= timer.dwInterval) timer.dwDue += late;
        timer.pfnCallback(late / timer.dwInterval + 1);
    }
}

void RunLoop(void*) {
    for (;;) {
        if (g_bActive)
            RunTimers();
        else
            WaitMessage();
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
}

// Float overflow, float underflow and integer overflow are left to the
// system; every other exception is reported.
int CrashFilter(DWORD code) {
    if (code == EXCEPTION_FLT_OVERFLOW || code == EXCEPTION_FLT_UNDERFLOW || code == EXCEPTION_INT_OVERFLOW)
        return EXCEPTION_CONTINUE_SEARCH;
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

void SYS_SetInitialized() { g_bInitialized = true; }

void SYS_EmptyTimers() { g_nTimers = 0; }

void SYS_EmptyResponders() {
    memset(g_anResponders, 0, sizeof(g_anResponders));
    ReleaseRequests(false);
}

void SYS_AddTimer(SYS_TIMERPROC callback, uint32_t rate) {
    SYS_ASSERT(callback != nullptr);
    if (FindTimer(callback) >= 0) return;
    if (g_nTimers >= SYS_MAX_TIMERS) {
        SYS_ErrorPrompt("SYS_AddTimer: Limit of %u timers exceeded!", SYS_MAX_TIMERS);
        return;
    }
    SYS_TIMER& timer = g_aTimers[g_nTimers++];
    timer.pfnCallback = callback;
    timer.dwInterval = rate ? 1000 / rate : 0;
    timer.dwDue = GetTickCount() + timer.dwInterval;
}

void SYS_RemoveTimer(SYS_TIMERPROC callback) {
    int index = FindTimer(callback);
    if (index < 0) {
        SYS_ErrorPrompt("SYS_RemoveTimer: Cannot find timer 0x%lX", AddressOf(callback));
        return;
    }
    memmove(&g_aTimers[index], &g_aTimers[index + 1], (g_nTimers - index - 1) * sizeof(SYS_TIMER));
    g_nTimers--;
}

int SYS_IsResponder(SYS_RESPONDERPROC callback) {
    if (!g_bInitialized) return 0;
    for (uint32_t code = 0; code < SYS_EVENT_CODES; code++)
        for (uint32_t i = 0; i < g_anResponders[code]; i++)
            if (g_aResponders[code][i].pfnCallback == callback) return 1;
    return 0;
}

void SYS_AddResponder(SYS_RESPONDERPROC callback, uint32_t code, uint32_t priority) {
    if (!g_bInitialized) return;
    if (SYS_IsResponder(callback)) return;
    if (g_nDispatchDepth > 0) {
        QueueRequest(callback, code, priority, kRequestAdd);
        return;
    }
    SYS_ASSERT(code < SYS_EVENT_CODES);
    uint32_t& count = g_anResponders[code];
    if (count >= SYS_MAX_RESPONDERS) {
        SYS_ErrorPrompt("SYS_AddResponder: Limit of %u responders exceeded!", SYS_MAX_RESPONDERS);
        return;
    }
    SYS_RESPONDER* rows = g_aResponders[code];
    uint32_t place = 0;
    while (place < count && rows[place].dwPriority <= priority) place++;
    memmove(&rows[place + 1], &rows[place], (count - place) * sizeof(SYS_RESPONDER));
    rows[place].pfnCallback = callback;
    rows[place].dwCode = code;
    rows[place].dwPriority = priority;
    rows[place].dwStamp = *g_pStamp;
    (*g_pStamp)++;
    count++;
}

void SYS_RemoveResponder(SYS_RESPONDERPROC callback) {
    if (!g_bInitialized) return;
    if (g_nDispatchDepth > 0) {
        QueueRequest(callback, 0, 0, kRequestRemove);
        return;
    }
    for (uint32_t code = 0; code < SYS_EVENT_CODES; code++) {
        uint32_t& count = g_anResponders[code];
        SYS_RESPONDER* rows = g_aResponders[code];
        for (uint32_t i = 0; i < count; i++) {
            if (rows[i].pfnCallback != callback) continue;
            memmove(&rows[i], &rows[i + 1], (count - i - 1) * sizeof(SYS_RESPONDER));
            count--;
            return;
        }
    }
    SYS_ErrorPrompt("SYS_RemoveResponder: Cannot find responder 0x%lX", AddressOf(callback));
}

void SYS_SendEvent(uint32_t code, void* data) {
    SYS_ASSERT(code < SYS_EVENT_CODES);
    if (g_anResponders[code] == 0) return;
    if (g_nDispatchDepth >= SYS_MAX_NESTING) {
        SYS_ErrorPrompt("SYS_SendEvent:: MAX Event Nesting %d Code", static_cast<int>(code));
        return;
    }
    uint32_t row = 0;
    if (code == SYS_EV_SHUTDOWN)
        DispatchShutdown(data);
    else
        CallResponders(code, data, row);
    if (g_nDispatchDepth == 0) ReleaseRequests(true);
}

void SYS_SetActive(int state) {
    if (state == g_bActive) return;
    int payload = state;
    SYS_SendEvent(SYS_EV_ACTIVATE, &payload);
    g_bActive = state;
    if (state && g_bDeactivated) {
        uint32_t pause = GetTickCount() - g_dwLastDeactivation + 1;
        for (uint32_t i = 0; i < g_nTimers; i++) g_aTimers[i].dwDue += pause;
    } else if (!state) {
        g_bDeactivated = true;
        g_dwLastDeactivation = GetTickCount();
    }
}

int SYS_IsActive() { return g_bActive; }

void SYS_Run() {
    int zero = 0;
    SYS_SendEvent(SYS_EV_RUN, &zero);
    DWORD code = PLAT_TryExcept(RunLoop, nullptr, CrashFilter);
    SYS_ReportException(code);
}
