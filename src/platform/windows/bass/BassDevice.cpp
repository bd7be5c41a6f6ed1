// The audio library's output device on Windows: waveOut, fed by a thread of
// its own that renders each buffer the device has played and queues it again.
#include <windows.h>
// After windows.h, which declares its types.
#include <mmsystem.h>

#include <mutex>
#include <thread>

#include "platform/bass/bass_format.h"
#include "platform/portable/bass/BassOutput.h"

namespace {

constexpr int kBuffers = 4;

}  // namespace

// The feeder thread and the callers of Start, Stop and Close share this. The running and quit
// flags change only under the rendering mutex. The headers hold raw pointers into memory, so the
// vector must keep its size while the device is open.
struct BassOutput::Device {
    HWAVEOUT wave = nullptr;
    HANDLE played = nullptr;  // signalled by the device when a buffer is done
    WAVEHDR headers[kBuffers] = {};
    std::vector<uint8_t> memory;
    std::thread feeder;
    std::mutex rendering;  // held while a buffer is rendered
    bool running = false;  // rendering only between Start and Stop, as the device plays
    bool quit = false;
};

std::vector<std::string> BassOutput::DeviceNames() {
    std::vector<std::string> names;
    UINT count = waveOutGetNumDevs();
    for (UINT i = 0; i < count; i++) {
        WAVEOUTCAPSA caps;
        if (waveOutGetDevCapsA(i, &caps, sizeof(caps)) == MMSYSERR_NOERROR) names.push_back(caps.szPname);
    }
    return names;
}

namespace {

// A null name picks the system's default device. A name that matches nothing gives an id just
// below WAVE_MAPPER, which no device has, so waveOutOpen fails and OpenDevice reports the reason
// instead of quietly playing elsewhere.
UINT DeviceByName(const char* deviceName) {
    if (!deviceName) return WAVE_MAPPER;
    std::vector<std::string> names = BassOutput::DeviceNames();
    for (size_t i = 0; i < names.size(); i++)
        if (names[i] == deviceName) return static_cast<UINT>(i);
    return WAVE_MAPPER - 1;
}

}  // namespace

bool BassOutput::OpenDevice(const char* deviceName, std::string& reason) {
    WAVEFORMATEX format = {};
    format.wFormatTag = WAVE_FORMAT_PCM;
    format.nChannels = BASS_OUTPUT_CHANNELS;
    format.nSamplesPerSec = BASS_OUTPUT_RATE;
    format.wBitsPerSample = 16;
    format.nBlockAlign = BASS_FRAME_BYTES;
    format.nAvgBytesPerSec = BASS_OUTPUT_RATE * BASS_FRAME_BYTES;
    auto* device = new Device;
    // Auto-reset and initially unsignalled. Buffers that finish close together can merge into one
    // signal, which is why the feeder checks every header on each wake.
    device->played = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    MMRESULT result = waveOutOpen(&device->wave, DeviceByName(deviceName), &format,
                                  reinterpret_cast<DWORD_PTR>(device->played), 0, CALLBACK_EVENT);
    if (result != MMSYSERR_NOERROR) {
        char text[MAXERRORLENGTH] = "waveOutOpen failed";
        waveOutGetErrorTextA(result, text, sizeof(text));
        reason = text;
        CloseHandle(device->played);
        delete device;
        return false;
    }
    // Stopped until Start, with every buffer handed to the device silent.
    waveOutPause(device->wave);
    const size_t bytes = kPeriodFrames * BASS_FRAME_BYTES;
    device->memory.assign(bytes * kBuffers, 0);
    for (int i = 0; i < kBuffers; i++) {
        WAVEHDR& header = device->headers[i];
        header.lpData = reinterpret_cast<LPSTR>(device->memory.data() + i * bytes);
        header.dwBufferLength = static_cast<DWORD>(bytes);
        waveOutPrepareHeader(device->wave, &header, sizeof(header));
        // Marked as played although nothing was queued, so the feeder's first pass after Start
        // finds all four buffers free, renders them and queues them.
        header.dwFlags |= WHDR_DONE;
    }
    m_pDevice = device;
    // Copied so that the thread never touches the BassOutput object; a later change of m_pfnRender
    // does not reach a running feeder.
    BASS_RENDERPROC render = m_pfnRender;
    device->feeder = std::thread([device, render] {
        for (;;) {
            WaitForSingleObject(device->played, INFINITE);
            std::lock_guard<std::mutex> guard(device->rendering);
            if (device->quit) return;
            // A signal that arrives while stopped is used up here without rendering; StartDevice
            // sets the event again, so no wake-up is lost.
            if (!device->running) continue;
            for (WAVEHDR& header : device->headers) {
                if (!(header.dwFlags & WHDR_DONE)) continue;
                render(reinterpret_cast<uint8_t*>(header.lpData), header.dwBufferLength);
                // Cleared before the write, because the device sets the flag when it finishes the
                // buffer; clearing it afterwards could erase that completion, and the buffer would
                // never be filled again.
                header.dwFlags &= ~static_cast<DWORD>(WHDR_DONE);
                waveOutWrite(device->wave, &header, sizeof(header));
            }
        }
    });
    return true;
}

void BassOutput::StartDevice() {
    if (!m_pDevice) return;
    std::lock_guard<std::mutex> guard(m_pDevice->rendering);
    m_pDevice->running = true;
    waveOutRestart(m_pDevice->wave);
    // On the first start no buffer is queued, so no completion would ever wake the feeder; this
    // signal sets the cycle going.
    SetEvent(m_pDevice->played);
}

// Taking the mutex waits out a pass in progress, so once this returns no rendering happens until
// the next Start. Buffers already queued stay with the paused device and play on after the
// restart.
void BassOutput::StopDevice() {
    if (!m_pDevice) return;
    std::lock_guard<std::mutex> guard(m_pDevice->rendering);
    m_pDevice->running = false;
    waveOutPause(m_pDevice->wave);
}

void BassOutput::CloseDevice() {
    Device* device = m_pDevice;
    if (!device) return;
    {
        std::lock_guard<std::mutex> guard(device->rendering);
        device->quit = true;
        SetEvent(device->played);
    }
    // Joined outside the lock, since the feeder needs the mutex to see quit; holding it here would
    // deadlock.
    device->feeder.join();
    // Takes back the buffers still queued; a header cannot be unprepared, nor the device closed,
    // while buffers are pending. The feeder has ended by now, so nothing queues them again.
    waveOutReset(device->wave);
    for (WAVEHDR& header : device->headers) waveOutUnprepareHeader(device->wave, &header, sizeof(header));
    waveOutClose(device->wave);
    CloseHandle(device->played);
    delete device;
    m_pDevice = nullptr;
}
