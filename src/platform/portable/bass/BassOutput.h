// Where the mix plays: an audio device at 44100 Hz, 16-bit stereo, or,
// where no device opens, a silent output that renders and discards the mix
// at real-time pace, so that positions still follow the clock. The silent
// output is the same everywhere (BassOutput.cpp); the device is the
// platform's (SDL audio on Linux, waveOut on Windows), in BassDevice.cpp
// beside the platform's other libraries.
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

    // Opens the device of that name, or the default one for null; where
    // the default one cannot be opened, the silent output, and notice says
    // why. Returns BASS_OK or BASS_ERROR_DRIVER. The output starts stopped.
    int Open(const char* deviceName, BASS_RENDERPROC render, std::string& notice);
    // Start and Stop return when no render is under way.
    void Start();
    void Stop();
    void Close();
    bool IsSilent() const { return m_bSilent; }
    // The names of the output devices, in the platform's order.
    static std::vector<std::string> DeviceNames();

private:
    // The platform's device: open (false with the reason), start, stop and
    // close it. Each is a no-op while no device is open.
    struct Device;
    bool OpenDevice(const char* deviceName, std::string& reason);
    void StartDevice();
    void StopDevice();
    void CloseDevice();
    void OpenSilent();
    void RunSilent();

    BASS_RENDERPROC m_pfnRender = nullptr;
    Device* m_pDevice = nullptr;

    bool m_bSilent = false;
    std::thread m_thread;
    std::mutex m_lock;  // held while the silent output renders
    std::condition_variable m_changed;
    bool m_bRunning = false;
    bool m_bQuit = false;
    std::vector<uint8_t> m_buffer;
};
