// The engine's access to audio: checks the audio library, lists its output
// devices, starts output, plays one MP3 stream from memory and pauses it
// while the application is inactive. Every library failure is fatal.
#pragma once

#include <cstdint>

#include "platform/bass/bass.h"

class CSoundSystem {
public:
    CSoundSystem();
    virtual ~CSoundSystem();
    CSoundSystem(const CSoundSystem&) = delete;
    CSoundSystem& operator=(const CSoundSystem&) = delete;

    void Create(HWND window, DWORD flags, int device, DWORD frequency);
    void Start();
    // Reads the whole file through the file layer and makes a stream of it;
    // returns the stream's length in bytes.
    uint32_t LoadMP3(const char* name, DWORD flags);
    void PlayMP3(DWORD flags, BOOL flush);
    void PlayMod(int row, int order, BOOL reset, int flags);

    // Responder of SYS_EV_ACTIVATE: data points to the activation flag.
    static void OnActivate(void* data);
    static const char* ErrorText(int code);
    // Fatal error "context -> BASS_ERROR: text" when the library reports a
    // failure; nothing when its error code is 0.
    static void ReportError(const char* context);

    BASS_INFO m_Info;
    const char** m_ppDeviceNames;
    int32_t m_nDevices;
    uint32_t m_dwStreamLength;
    uint8_t* m_pStreamData;
    int32_t m_bInitialized;
    HSTREAM m_hStream;
    HMUSIC m_hMusic;
};

// The most recently constructed sound system; the activation responder and
// the presentation work through it.
extern CSoundSystem* g_pSoundSystem;
