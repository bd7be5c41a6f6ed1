// The presentation timer's delta factor against a fake clock.
#include <gtest/gtest.h>

#include "TestSupport.h"
#include "show/CTimer.h"
#include "system/System.h"

namespace {

class Timer : public testing::Test {
protected:
    void SetUp() override { EnsureEngine(); }
    FakeClock m_clock{1000};
};

}  // namespace

TEST_F(Timer, DeltaFactorCountsTargetFramePeriods) {
    CTimer timer;
    timer.SetRate(85.0f);
    EXPECT_TRUE(timer.m_bHighResolution);
    FakeClock::SetNanoseconds(1000000000ull + 23500000ull);
    EXPECT_NEAR(timer.Update(), 2.0f, 0.01f);
    EXPECT_NEAR(timer.m_fMeasuredRate, 42.5f, 0.2f);
    FakeClock::SetNanoseconds(1000000000ull + 23500000ull + 11764706ull);
    EXPECT_NEAR(timer.Update(), 1.0f, 0.001f);
}

TEST_F(Timer, MillisecondClockBeforeTheRateIsSet) {
    CTimer timer;
    EXPECT_FALSE(timer.m_bHighResolution);
    timer.Restart();
    FakeClock::SetMilliseconds(1500);
    // Period 1.0: the delta factor is in seconds.
    EXPECT_FLOAT_EQ(timer.Update(), 0.5f);
    // Two updates in the same millisecond: no time, so one period.
    EXPECT_FLOAT_EQ(timer.Update(), 1.0f);
    EXPECT_FLOAT_EQ(timer.m_fMeasuredRate, 85.0f);
}

TEST_F(Timer, ARestartRequestReportsOnePeriod) {
    CTimer timer;
    timer.SetRate(85.0f);
    timer.m_bRestartRequest = 1;
    FakeClock::SetMilliseconds(9000);
    EXPECT_FLOAT_EQ(timer.Update(), 1.0f);
    EXPECT_FALSE(timer.m_bRestartRequest);
    FakeClock::SetNanoseconds(9000000000ull + 11764706ull);
    EXPECT_NEAR(timer.Update(), 1.0f, 0.001f);
}

TEST_F(Timer, ReactivationRestartsEveryTimer) {
    CTimer first, second;
    first.SetRate(85.0f);
    second.SetRate(85.0f);
    SYS_SetActive(1);
    SYS_SetActive(0);
    FakeClock::SetMilliseconds(11000);  // ten seconds in the background
    SYS_SetActive(1);
    FakeClock::SetNanoseconds(11000000000ull + 23529412ull);
    EXPECT_NEAR(first.Update(), 2.0f, 0.001f);
    EXPECT_NEAR(second.Update(), 2.0f, 0.001f);
}

TEST_F(Timer, TheLastTimerTakesTheRegistryAlongTheResponderStays) {
    { CTimer only; }
    // No timer left: activation finds no registry and does nothing.
    SYS_SetActive(0);
    SYS_SetActive(1);
    CTimer again;
    again.SetRate(85.0f);
    SYS_SetActive(0);
    FakeClock::SetMilliseconds(5000);
    SYS_SetActive(1);
    FakeClock::SetNanoseconds(5000000000ull + 11764706ull);
    EXPECT_NEAR(again.Update(), 1.0f, 0.001f);
}
