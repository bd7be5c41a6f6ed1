/*
 * Measures frame times against a target rate, with the performance counter where there is one and
 * timeGetTime otherwise. SetRate chooses the clock and takes the first reading, so it has to run
 * before the first Update; each Update then measures from the reading before it. All live timers
 * stand in one shared list, through which a single activation responder restarts them, so that
 * time spent inactive isn't counted as one long frame.
 */
#include "show/CTimer.h"

#include <cstdlib>
#include <new>

#include "platform/win32/windows.h"
#include "system/CNodeList.h"
#include "system/System.h"

namespace {

// Every live CTimer, so that reactivation restarts them all.
CNodeList* g_pTimerList = nullptr;

}  // namespace

CTimer::CTimer()
    : m_fTargetRate(85.0f),
      m_fPeriod(1.0f),
      m_fMeasuredRate(0.0f),
      m_fDeltaFactor(0.0f),
      m_nLastCount(0),
      m_nFrequency(1000),
      m_nCurrentCount(0),
      m_bHighResolution(0),
      m_bRestartRequest(0),
      m_dwLastTime(0),
      m_dwCurrentTime(0) {
    if (!g_pTimerList) g_pTimerList = new (std::nothrow) CNodeList;
    SYS_ASSERT(g_pTimerList != nullptr);
    if (!g_pTimerList->Find(this)) g_pTimerList->Add(this);
    // Registered once for all timers. The destructor leaves it in place when it deletes the list,
    // so OnActivate has to test the list for null.
    if (!SYS_IsResponder(OnActivate)) SYS_AddResponder(OnActivate, SYS_EV_ACTIVATE, 0);
}

CTimer::~CTimer() {
    if (!g_pTimerList) return;
    g_pTimerList->Remove(this);
    if (g_pTimerList->IsEmpty()) {
        delete g_pTimerList;
        g_pTimerList = nullptr;
    }
}

void CTimer::OnActivate(void* data) {
    if (*static_cast<int*>(data) != 1 || !g_pTimerList) return;
    for (SYS_NODE* node = g_pTimerList->GetFirst(); node; node = node->pNext)
        static_cast<CTimer*>(node->pData)->Restart();
}

void CTimer::SetRate(float rate) {
    m_fTargetRate = rate;
    m_fPeriod = static_cast<float>(1.0 / rate);
    LARGE_INTEGER frequency;
    m_bHighResolution = QueryPerformanceFrequency(&frequency) ? 1 : 0;
    if (m_bHighResolution) m_nFrequency = frequency.QuadPart;
    Restart();
}

void CTimer::Restart() {
    if (m_bHighResolution) {
        LARGE_INTEGER count;
        QueryPerformanceCounter(&count);
        m_nLastCount = count.QuadPart;
    } else {
        m_dwLastTime = timeGetTime();
    }
}

float CTimer::Update() {
    // A requested restart reports exactly one period and leaves the gap before it unmeasured.
    if (m_bRestartRequest) {
        Restart();
        m_fDeltaFactor = 1.0f;
        m_fMeasuredRate = m_fTargetRate;
        m_bRestartRequest = 0;
        return 1.0f;
    }
    if (m_bHighResolution) {
        LARGE_INTEGER count;
        QueryPerformanceCounter(&count);
        m_nCurrentCount = count.QuadPart;
        int64_t ticks = m_nCurrentCount - m_nLastCount;
        m_nLastCount = m_nCurrentCount;
        // At 85 Hz and 10,000,000 counts a second, 235294 counts give 2.0: two periods passed.
        m_fDeltaFactor =
            static_cast<float>(static_cast<double>(ticks) / (static_cast<double>(m_nFrequency) * m_fPeriod));
    } else {
        uint32_t now = timeGetTime();
        // Unsigned subtraction survives the wrap of timeGetTime: from 0xFFFFFFF6 to 10 makes 20
        // ms, at 85 Hz a factor of 1.7.
        int32_t difference = static_cast<int32_t>(now - m_dwLastTime);
        double elapsed = std::abs(static_cast<double>(difference));
        m_dwCurrentTime = m_dwLastTime = now;
        m_fDeltaFactor = static_cast<float>(elapsed / (m_fPeriod * 1000.0));
    }
    // Two equal readings give 0, which would divide by zero below; they count as one period.
    if (!(m_fDeltaFactor > 0.0f)) m_fDeltaFactor = 1.0f;
    m_fMeasuredRate = static_cast<float>(static_cast<double>(m_fTargetRate) / m_fDeltaFactor);
    return m_fDeltaFactor;
}
