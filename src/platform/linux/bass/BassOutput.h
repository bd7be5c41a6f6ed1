// Where the mix plays: an SDL audio device at 44100 Hz, 16-bit stereo, or,
// where no device opens, a silent output that renders and discards the mix
// at real-time pace, so that positions still follow the clock.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// Called on the output's own thread for each period of output.
typedef void (*BASS_RENDERPROC)(uint8_t* buffer, size_t bytes);

class BassOutput {
public:
    // Frames per output period.
    static const uint32_t kPeriodFrames = 1024;

    BassOutput() = default;
    ~BassOutput() { Close(); }
    BassOutput(const BassOutput&) = delete;
    BassOutput& operator=(const BassOutput&) = delete;

    // Opens the SDL device of that name, or the default one for null; where
    // the default one cannot be opened, the silent output, and notice says
    // why. Returns BASS_OK or BASS_ERROR_DRIVER. The output starts stopped.
    int Open(const char* deviceName, BASS_RENDERPROC render, std::string& notice);
    // Start and Stop return when no render is under way.
    void Start();
    void Stop();
    void Close();
    bool IsSilent() const { return m_bSilent; }

private:
    // The SDL callback.
    static void RenderDevice(void* userdata, uint8_t* stream, int length);
    void OpenSilent();
    void RunSilent();

    BASS_RENDERPROC m_pfnRender = nullptr;
    bool m_bSdlAudio = false;  // the SDL audio subsystem is ours to quit
    uint32_t m_dwDevice = 0;   // SDL device id, 0 = none

    bool m_bSilent = false;
    std::thread m_thread;
    std::mutex m_lock;  // held while the silent output renders
    std::condition_variable m_changed;
    bool m_bRunning = false;
    bool m_bQuit = false;
    std::vector<uint8_t> m_buffer;
};
