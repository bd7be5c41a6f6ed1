// SYSTHREAD: start, stop, restart, delete while running, and a body that
// ends at once.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "TestSupport.h"

#include "platform/win32/windows.h"
#include "system/SysThread.h"
#include "system/System.h"

namespace {

std::atomic<int> g_bodies{0};
std::atomic<int> g_returned{0};

// Runs until asked to stop.
class LoopingThread : public SYSTHREAD {
public:
    void Run() override {
        g_bodies++;
        while (!m_bStopRequest) Sleep(0);
        g_returned++;
    }
};

// Does not look at the stop request: runs until the test lets it end.
std::atomic<bool> g_release{false};
class DeafThread : public SYSTHREAD {
public:
    // The body may still be on its way out when the test ends: waits for
    // it before the derived part goes.
    ~DeafThread() override { Stop(); }
    void Run() override {
        while (!g_release) Sleep(1);
    }
};

// Ends at once.
class QuickThread : public SYSTHREAD {
public:
    void Run() override { g_bodies++; }
};

// Start returns once the thread has begun, not once the body has taken its
// first step: waits (boundedly) for the body to count itself.
bool BodiesReach(int count) {
    for (int i = 0; i < 10000 && g_bodies < count; i++) Sleep(1);
    return g_bodies == count;
}

}  // namespace

TEST(Thread, StopWithoutStartDoesNothing) {
    LoopingThread thread;
    thread.Stop();
    EXPECT_EQ(thread.m_hThread, nullptr);
    EXPECT_EQ(thread.m_bRunning, 0);
}

TEST(Thread, StartRunsTheBodyStopWaitsForIt) {
    g_bodies = g_returned = 0;
    LoopingThread thread;
    thread.Start(THREAD_PRIORITY_NORMAL);
    EXPECT_EQ(thread.m_bRunning, 1);
    EXPECT_NE(thread.m_hThread, nullptr);
    thread.Stop();
    EXPECT_EQ(thread.m_bRunning, 0);
    EXPECT_EQ(thread.m_hThread, nullptr);
    EXPECT_EQ(g_returned, 1);
}

TEST(Thread, StartOnARunningThreadStopsTheOldOneFirst) {
    g_bodies = g_returned = 0;
    LoopingThread thread;
    thread.Start(THREAD_PRIORITY_NORMAL);
    ASSERT_TRUE(BodiesReach(1));
    thread.Start(THREAD_PRIORITY_NORMAL);
    EXPECT_EQ(g_returned, 1);
    EXPECT_TRUE(BodiesReach(2));
    thread.Stop();
    EXPECT_EQ(g_returned, 2);
    // Stopped objects start again.
    thread.Start(THREAD_PRIORITY_NORMAL);
    EXPECT_TRUE(BodiesReach(3));
    thread.Stop();
}

TEST(Thread, DeletingARunningThreadReturnsAfterItsBody) {
    g_bodies = g_returned = 0;
    SYSTHREAD* thread = new LoopingThread;
    thread->Start(THREAD_PRIORITY_NORMAL);
    // The body, not the base class's, must be running when the derived part
    // goes away.
    ASSERT_TRUE(BodiesReach(1));
    delete thread;
    EXPECT_EQ(g_returned, 1);
}

TEST(Thread, StartReturnsForABodyThatEndsAtOnce) {
    g_bodies = 0;
    QuickThread thread;
    for (int i = 0; i < 200; i++) thread.Start(THREAD_PRIORITY_NORMAL);
    EXPECT_TRUE(BodiesReach(200));
}

// A stop that the body does not hear waits on a condition within a bound
// and then ends the program with a fatal error, instead of waiting for
// ever. The test lets the body end after a far longer wait than the bound.
TEST(Thread, AStopTheBodyDoesNotHearIsAFatalErrorInTime) {
    EnsureEngine();
    g_release = false;
    DeafThread thread;
    thread.Start(THREAD_PRIORITY_NORMAL);
    std::atomic<bool> stopped{false};
    std::string text;
    std::thread stopper([&] {
        text = FatalText([&] { thread.Stop(); });
        stopped = true;
    });
    for (int i = 0; i < 12 * SYSTHREAD_STOP_WAIT / 100 && !stopped; i++) Sleep(100);
    const bool inTime = stopped;
    g_release = true;
    stopper.join();
    EXPECT_TRUE(inTime);
    EXPECT_EQ(text, "SYSTHREAD::Stop() -> Thread doesn't stop!");
}
