// The SDL audio device and the silent stand-in.
#include "platform/linux/bass/BassOutput.h"

#include <SDL.h>

#include <chrono>

#include "platform/linux/bass/BassDecode.h"
#include "platform/bass/bass.h"

// Plays the mix through SDL or, when the default device can't be opened, through a thread that
// renders at the same pace and drops the result. Open picks one of the two and leaves it stopped;
// Start and Stop then switch it, and Close ends it. The silent thread shares m_bRunning and
// m_bQuit with the callers under m_lock and sleeps on m_changed.
void BassOutput::RenderDevice(void* userdata, uint8_t* stream, int length) {
    static_cast<BassOutput*>(userdata)->m_pfnRender(stream, static_cast<size_t>(length));
}

int BassOutput::Open(const char* deviceName, BASS_RENDERPROC render, std::string& notice) {
    Close();
    m_pfnRender = render;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        m_bSdlAudio = true;
        SDL_AudioSpec wanted = {};
        wanted.freq = BASS_OUTPUT_RATE;
        wanted.format = AUDIO_S16SYS;
        wanted.channels = BASS_OUTPUT_CHANNELS;
        wanted.samples = kPeriodFrames;
        wanted.callback = RenderDevice;
        wanted.userdata = this;
        SDL_AudioSpec obtained;
        // SDL converts to whatever the device plays.
        m_dwDevice = SDL_OpenAudioDevice(deviceName, 0, &wanted, &obtained, 0);
        if (m_dwDevice) return BASS_OK;
    }
    std::string reason = SDL_GetError();
    if (m_bSdlAudio) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    m_bSdlAudio = false;
    // A device asked for by name is never replaced by the silent output; only a null name goes on
    // to it.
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
    // The flags and the buffer are set first, as the thread reads them as soon as it runs.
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
            // The clock starts anew after a stop, so the time spent stopped is not rendered in one
            // burst.
            start = Clock::now();
            periods = 0;
        }
        // At 44100 Hz period 0 is due at once, period 1 after 23219954 ns and period 2 after
        // 46439909 ns.
        auto due = start + std::chrono::nanoseconds(periods * kPeriodFrames * 1000000000ull / BASS_OUTPUT_RATE);
        if (Clock::now() < due) {
            m_changed.wait_until(guard, due);
            continue;
        }
        // Runs with m_lock held, which makes Stop wait for the end of a render. The render
        // function must therefore not call Start or Stop itself.
        m_pfnRender(m_buffer.data(), m_buffer.size());
        periods++;
    }
}

void BassOutput::Start() {
    if (m_dwDevice) SDL_PauseAudioDevice(m_dwDevice, 0);
    if (!m_bSilent) return;
    std::lock_guard<std::mutex> guard(m_lock);
    m_bRunning = true;
    m_changed.notify_all();
}

void BassOutput::Stop() {
    if (m_dwDevice) SDL_PauseAudioDevice(m_dwDevice, 1);
    if (!m_bSilent) return;
    std::lock_guard<std::mutex> guard(m_lock);
    m_bRunning = false;
    m_changed.notify_all();
}

void BassOutput::Close() {
    if (m_dwDevice) SDL_CloseAudioDevice(m_dwDevice);
    m_dwDevice = 0;
    if (m_bSdlAudio) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    m_bSdlAudio = false;
    if (m_thread.joinable()) {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_bQuit = true;
            m_changed.notify_all();
        }
        // The lock is released before the join: the thread needs it to wake from its wait and see
        // m_bQuit.
        m_thread.join();
    }
    m_bSilent = false;
}
