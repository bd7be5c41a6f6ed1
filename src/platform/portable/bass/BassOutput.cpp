// The silent stand-in for a device, and what chooses between them.
#include "platform/portable/bass/BassOutput.h"

#include <chrono>

#include "platform/portable/bass/BassDecode.h"
#include "platform/bass/bass.h"

// Gives the mix a place to play, by device or by a thread that renders and discards. Open tries
// the device first; only a null name falls back to the silent thread, while a named device that
// fails returns BASS_ERROR_DRIVER. That thread starts idle, and Start, Stop and Close steer it
// through flags under m_lock. Rendering happens with m_lock held, so a render callback that called
// Start or Stop on the silent output would deadlock.
int BassOutput::Open(const char* deviceName, BASS_RENDERPROC render, std::string& notice) {
    Close();
    m_pfnRender = render;
    std::string reason;
    if (OpenDevice(deviceName, reason)) return BASS_OK;
    if (deviceName) return BASS_ERROR_DRIVER;
    notice = "Audio: no output device could be opened (" + reason + "); playing on a silent output at real-time pace";
    OpenSilent();
    return BASS_OK;
}

void BassOutput::OpenSilent() {
    m_buffer.assign(kPeriodFrames * BASS_FRAME_BYTES, 0);
    m_bSilent = true;
    m_bRunning = false;
    m_bQuit = false;
    m_thread = std::thread(&BassOutput::RunSilent, this);
}

// Renders one period whenever its time has come, counted from the start so
// that no rounding accumulates; a late thread catches up.
void BassOutput::RunSilent() {
    using Clock = std::chrono::steady_clock;
    std::unique_lock<std::mutex> guard(m_lock);
    Clock::time_point start;
    uint64_t periods = 0;
    bool wasRunning = false;
    while (!m_bQuit) {
        if (!m_bRunning) {
            wasRunning = false;
            m_changed.wait(guard);
            continue;
        }
        if (!wasRunning) {
            wasRunning = true;
            // A restart takes a new origin, so time spent stopped is not rendered as a backlog.
            start = Clock::now();
            periods = 0;
        }
        // Period 0 is due at once; at 44100 Hz period 1 is due about 23.2 ms after start.
        auto due = start + std::chrono::nanoseconds(periods * kPeriodFrames * 1000000000ull / BASS_OUTPUT_RATE);
        if (Clock::now() < due) {
            // Waiting releases m_lock, which lets Stop and Close in; the loop then rechecks the
            // flags and the time.
            m_changed.wait_until(guard, due);
            continue;
        }
        m_pfnRender(m_buffer.data(), m_buffer.size());
        periods++;
    }
}

void BassOutput::Start() {
    StartDevice();
    if (!m_bSilent) return;
    std::lock_guard<std::mutex> guard(m_lock);
    m_bRunning = true;
    m_changed.notify_all();
}

void BassOutput::Stop() {
    StopDevice();
    if (!m_bSilent) return;
    std::lock_guard<std::mutex> guard(m_lock);
    m_bRunning = false;
    m_changed.notify_all();
}

void BassOutput::Close() {
    CloseDevice();
    if (m_thread.joinable()) {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_bQuit = true;
            m_changed.notify_all();
        }
        // Joined after the lock is released, because the thread must retake it to see m_bQuit and
        // leave.
        m_thread.join();
    }
    m_bSilent = false;
}
