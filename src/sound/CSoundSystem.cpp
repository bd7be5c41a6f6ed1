// The sound system over the audio library.
#include "sound/CSoundSystem.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "files/Sys_File.h"
#include "platform/bass/bass_platform.h"
#include "system/System.h"

CSoundSystem* g_pSoundSystem = nullptr;

namespace {

const DWORD kLibraryVersion = 0x00020001u;

// Indexed by the library's error code, so the order is fixed: code 23 is "Illegal device number".
// Null marks a code without a text of its own, here 0 and 28.
const char* const kErrorTexts[] = {
    nullptr,
    "Memory error",
    "Can't open the file",
    "Can't find a free/valid driver",
    "The sample buffer was lost - please report this!",
    "Invalid handle",
    "Unsupported format",
    "Invalid playback position",
    "BASS_Init has not been successfully called",
    "BASS_Start has not been successfully called",
    "Can't initialize CD",
    "BASS_CDInit has not been successfully called",
    "No CD in drive",
    "Can't play the selected CD track",
    "Already initialized",
    "CD has no volume control",
    "Not paused",
    "Not an audio track",
    "Can't get a free channel",
    "An illegal type was specified",
    "An illegal parameter was specified",
    "No 3D support",
    "No EAX support",
    "Illegal device number",
    "Not playing",
    "Illegal sample rate",
    "A3D.DLL is not installed",
    "The stream is not a file stream (WAV/MP3)",
    nullptr,
    "No hardware voices available",
    "Synchronizers have been disabled",
};

const char kUnknownError[] = "Unknown mystery error";

// The audio layer's notices (such as playing on a silent output) go to the
// log, and to standard error, where a user without a sound device sees why
// the show is silent.
void LogNotice(const char* text) {
    // The text goes in as an argument, not as the format, so a percent sign in it is printed as it
    // is.
    SYS_Log("%s", text);
    fprintf(stderr, "%s\n", text);
}

}  // namespace

CSoundSystem::CSoundSystem() {
    m_dwStreamLength = 0;
    m_hStream = 0;
    m_pStreamData = nullptr;
    m_hMusic = 0;
    memset(&m_Info, 0, sizeof(m_Info));
    PLAT_BassSetNoticeHandler(LogNotice);
    // Checked before the devices are listed, so that a library with another interface is refused
    // early.
    if (BASS_GetVersion() != kLibraryVersion) SYS_Error("CSoundSystem::Wrong BASS.DLL Version!");

    m_nDevices = 0;
    m_ppDeviceNames = nullptr;
    const char* description;
    // Devices are numbered from 0 without gaps, and the loop ends at the first number the library
    // refuses; a name's place in the list is therefore its device number.
    for (int device = 0; BASS_GetDeviceDescription(device, &description); device++) {
        // Grows the array by one place per device; the first call, on null, works like malloc.
        // Only the array belongs to this object. The strings are the library's, so the destructor
        // frees just the array.
        auto* names = static_cast<const char**>(realloc(m_ppDeviceNames, (m_nDevices + 1) * sizeof(const char*)));
        if (!names) SYS_Error("CSoundSystem::Can' allocate memory!");
        m_ppDeviceNames = names;
        m_ppDeviceNames[m_nDevices++] = description;
        SYS_Log("Sound Device: %s", description);
    }

    m_bInitialized = 0;
    g_pSoundSystem = this;
    SYS_AddResponder(OnActivate, SYS_EV_ACTIVATE, 1);
}

CSoundSystem::~CSoundSystem() {
    // The music is freed while the library is still initialised, before BASS_Free below.
    if (m_hMusic) {
        BASS_Stop();
        BASS_MusicFree(m_hMusic);
        m_hMusic = 0;
    }
    if (m_bInitialized) {
        // Ends the stream too, so its memory image may go afterwards.
        BASS_Free();
        m_bInitialized = 0;
    }
    // Released whether or not the library was initialised.
    free(m_ppDeviceNames);
    m_ppDeviceNames = nullptr;
    free(m_pStreamData);
    m_pStreamData = nullptr;
    // A newer instance keeps its activation responder working.
    if (g_pSoundSystem == this) g_pSoundSystem = nullptr;
}

void CSoundSystem::Create(HWND window, DWORD flags, int device, DWORD frequency) {
    if (!BASS_Init(device, frequency, flags, window)) ReportError("CSoundSystem::Create()::BASS_Init()");
    memset(&m_Info, 0, sizeof(m_Info));
    // The library reads the size field to learn which layout the caller has, so it is set after
    // the clearing and before BASS_GetInfo.
    m_Info.size = sizeof(m_Info);
    BASS_GetInfo(&m_Info);
    // Set before Start, which does nothing while the flag is 0.
    m_bInitialized = 1;
    Start();
}

void CSoundSystem::Start() {
    if (m_bInitialized && !BASS_Start()) ReportError("CSoundSystem::Start()");
}

// The stream plays straight from the memory image, so m_pStreamData has to stay allocated for as
// long as the stream exists; the destructor frees it after BASS_Free.
uint32_t CSoundSystem::LoadMP3(const char* name, DWORD flags) {
    SYS_FILE* file = SYSFILE_Create();
    file->Open(name);
    uint32_t size = file->Size;
    // One byte at least, so that an empty file is a format error, not a failed allocation.
    m_pStreamData = static_cast<uint8_t*>(malloc(size ? size : 1));
    SYS_ASSERT_AT(m_pStreamData != nullptr, "src\\CSoundSystem", __LINE__);
    file->Read(m_pStreamData, size);
    file->Close();
    delete file;

    // TRUE says that the second argument is memory and not a file name; the data starts at offset
    // 0.
    m_hStream = BASS_StreamCreateFile(TRUE, m_pStreamData, 0, size, flags);
    if (!m_hStream) ReportError("CSoundSystem::LoadMP3()");
    m_dwStreamLength = BASS_StreamGetLength(m_hStream);
    return m_dwStreamLength;
}

// Does nothing until LoadMP3 has made a stream. A nonzero flush restarts from the beginning, as
// the first frame asks.
void CSoundSystem::PlayMP3(DWORD flags, BOOL flush) {
    if (!m_hStream || !m_pStreamData) return;
    if (!BASS_StreamPlay(m_hStream, flush, flags)) ReportError("CSoundSystem::PlayMP3()");
}

void CSoundSystem::PlayMod(int row, int order, BOOL reset, int flags) {
    if (!m_hMusic) return;
    // The library wants the row in the high word and the order in the low one: row 32, order 3
    // gives 0x00200003. The masks keep either from spilling into the other's half.
    DWORD position = (static_cast<DWORD>(row & 0xFFFF) << 16) | static_cast<DWORD>(order & 0xFFFF);
    if (!BASS_MusicPlayEx(m_hMusic, position, flags, reset)) ReportError("CSoundSystem::PlayMod()");
}

// Static, so it reaches the object through g_pSoundSystem and does nothing once that is null. Any
// nonzero flag counts as active, and handles still 0 are skipped.
void CSoundSystem::OnActivate(void* data) {
    if (!g_pSoundSystem) return;
    bool active = *static_cast<const int32_t*>(data) != 0;
    for (DWORD handle : {g_pSoundSystem->m_hStream, g_pSoundSystem->m_hMusic}) {
        if (!handle) continue;
        if (active)
            BASS_ChannelResume(handle);
        else
            BASS_ChannelPause(handle);
    }
}

// Never returns null: codes outside the table, such as -1 or 31, and those with a null entry get
// the unknown text.
const char* CSoundSystem::ErrorText(int code) {
    if (code < 0 || code >= static_cast<int>(sizeof(kErrorTexts) / sizeof(kErrorTexts[0])) || !kErrorTexts[code])
        return kUnknownError;
    return kErrorTexts[code];
}

void CSoundSystem::ReportError(const char* context) {
    // Read first, because a further library call would replace the code. When it is 0 this
    // returns, and the caller carries on as if the call had worked.
    int code = BASS_ErrorGetCode();
    if (code == 0) return;
    SYS_Error("%s -> BASS_ERROR: %s", context, ErrorText(code));
}
