// The audio library's output device on Linux: SDL audio.
#include <SDL.h>

#include "platform/bass/bass_format.h"
#include "platform/portable/bass/BassOutput.h"

// Plays the mix through an SDL device, which calls back for each block of sound and has it filled
// by m_pfnRender. OpenDevice leaves the device paused until StartDevice, and keeps the audio
// subsystem up until CloseDevice. SDL holds the address of m_pfnRender, so the BassOutput must
// stay in place while a device is open. Without a device, starting, stopping and closing do
// nothing.
struct BassOutput::Device {
    SDL_AudioDeviceID id = 0;
};

namespace {

void RenderDevice(void* userdata, uint8_t* stream, int length) {
    (*static_cast<BASS_RENDERPROC*>(userdata))(stream, static_cast<size_t>(length));
}

}  // namespace

std::vector<std::string> BassOutput::DeviceNames() {
    std::vector<std::string> names;
    // SDL counts these calls, so the quit below doesn't end the audio of a device already open.
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return names;
    int count = SDL_GetNumAudioDevices(0);
    for (int i = 0; i < count; i++)
        if (const char* name = SDL_GetAudioDeviceName(i, 0)) names.push_back(name);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return names;
}

bool BassOutput::OpenDevice(const char* deviceName, std::string& reason) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) == 0) {
        SDL_AudioSpec wanted = {};
        wanted.freq = BASS_OUTPUT_RATE;
        wanted.format = AUDIO_S16SYS;
        wanted.channels = BASS_OUTPUT_CHANNELS;
        wanted.samples = kPeriodFrames;
        wanted.callback = RenderDevice;
        wanted.userdata = &m_pfnRender;
        SDL_AudioSpec obtained;
        // SDL converts to whatever the device plays.
        if (SDL_AudioDeviceID id = SDL_OpenAudioDevice(deviceName, 0, &wanted, &obtained, 0)) {
            m_pDevice = new Device{id};
            return true;
        }
    }
    // Read before the quit, which could replace the message.
    reason = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return false;
}

void BassOutput::StartDevice() {
    if (m_pDevice) SDL_PauseAudioDevice(m_pDevice->id, 0);
}

void BassOutput::StopDevice() {
    if (m_pDevice) SDL_PauseAudioDevice(m_pDevice->id, 1);
}

void BassOutput::CloseDevice() {
    if (!m_pDevice) return;
    SDL_CloseAudioDevice(m_pDevice->id);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    delete m_pDevice;
    m_pDevice = nullptr;
}
