// CTimer: measures the time between frames as a delta factor, the elapsed
// time in frame periods at a target rate (1.0: exactly one period passed).
#pragma once

#include <cstdint>

class CTimer {
public:
    CTimer();
    ~CTimer();
    CTimer(const CTimer&) = delete;
    CTimer& operator=(const CTimer&) = delete;

    void SetRate(float rate);
    void Restart();
    float Update();

    float m_fTargetRate;
    float m_fPeriod;
    float m_fMeasuredRate;
    float m_fDeltaFactor;
    int64_t m_nLastCount;
    int64_t m_nFrequency;
    int64_t m_nCurrentCount;
    int m_bHighResolution;
    int m_bRestartRequest;
    uint32_t m_dwLastTime;
    uint32_t m_dwCurrentTime;

private:
    static void OnActivate(void* data);
};
