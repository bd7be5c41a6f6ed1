// The audio library operations over the mixer, the output and the decoder.
// The output thread renders under g_lock; the main thread takes it to change
// streams and volumes, and never holds it while it opens, starts, stops or
// closes the output (those wait for a render to end).
#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "platform/bass/bass.h"
#include "platform/bass/bass_platform.h"
#include "platform/portable/bass/BassDecode.h"
#include "platform/portable/bass/BassMixer.h"
#include "platform/portable/bass/BassOutput.h"

namespace {

// Carries out the BASS_ calls: each checks state and arguments, leaves its result code in g_nError
// and passes the work on to the mixer or the output. BASS_StreamCreateFile opens a decoder and
// adds the stream to g_mixer, BASS_StreamPlay marks it playing, and Render then pulls its sound.
// Render is called by the opened output, or through PLAT_BassRender when a driving handler is set
// and no output is opened. BASS_Init must succeed before streams can be used, and it reads what
// the PLAT_ setters stored, so those belong before it.
std::mutex g_lock;
BassMixer g_mixer;

BassOutput g_output;
// Written under g_lock by BASS_Init and BASS_Free, but most calls test it before taking the lock.
bool g_bInitialized = false;
int g_nMusicVolume = 100;
int g_nSampleVolume = 100;
int g_nStreamVolume = 100;

std::atomic<int> g_nError{BASS_OK};
std::atomic<DWORD> g_dwVersion{BASS_VERSION};
std::atomic<int> g_nFailInit{BASS_OK};
std::atomic<PLAT_NOTICEPROC> g_pfnNotice{nullptr};
// When set, it replaces the output: BASS_Init opens none, the device list stays empty, and
// BASS_StreamPlay calls it with the stream's position and length in bytes.
PLAT_BASSSTARTPROC g_pfnDriven = nullptr;

// Device descriptions: every text ever listed is kept, so the pointers
// handed out stay valid when the list is read again.
std::set<std::string> g_descriptionTexts;
std::vector<const char*> g_devices;
bool g_bDevicesListed = false;

// Returns FALSE so that a caller can record the code and leave in one statement; in
// BASS_StreamCreateFile that FALSE becomes the handle 0, which no stream ever has.
BOOL Fail(int code) {
    g_nError = code;
    return FALSE;
}

BOOL Succeed() {
    g_nError = BASS_OK;
    return TRUE;
}

void Notify(const std::string& text) {
    // Loaded once, so a handler changed on another thread between the test and the call cannot
    // turn into a null call.
    if (PLAT_NOTICEPROC handler = g_pfnNotice.load())
        handler(text.c_str());
    else
        fprintf(stderr, "%s\n", text.c_str());
}

void Render(uint8_t* buffer, size_t bytes) {
    std::lock_guard<std::mutex> guard(g_lock);
    g_mixer.Render(buffer, bytes);
}

void ListDevices() {
    // Set even when no device is found, so an empty list is not read again for every index asked
    // about.
    g_bDevicesListed = true;
    g_devices.clear();
    if (g_pfnDriven) return;
    // A set's elements never move, and inserting a known name yields the text already stored, so
    // the same device keeps the same pointer from one listing to the next.
    for (const std::string& name : BassOutput::DeviceNames())
        g_devices.push_back(g_descriptionTexts.insert(name).first->c_str());
}

// The stream of a handle, with g_lock held by the caller; null after
// setting the error code when there is none.
BassStream* FindStream(DWORD handle) {
    if (!g_bInitialized) {
        g_nError = BASS_ERROR_INIT;
        return nullptr;
    }
    BassStream* stream = g_mixer.Find(handle);
    // The code is written on success too, which is why callers such as BASS_ChannelPause can
    // return TRUE without calling Succeed.
    g_nError = stream ? BASS_OK : BASS_ERROR_HANDLE;
    return stream;
}

// -1 stands for "leave this volume as it is"; otherwise the range is 0 to 100 inclusive.
bool IsVolume(int volume) { return volume == -1 || (volume >= 0 && volume <= 100); }

}  // namespace

void PLAT_BassSetNoticeHandler(PLAT_NOTICEPROC handler) { g_pfnNotice = handler; }

void PLAT_BassSetVersion(DWORD version) { g_dwVersion = version; }

void PLAT_BassFailInit(int code) { g_nFailInit = code; }

void PLAT_BassDrive(PLAT_BASSSTARTPROC onStart) { g_pfnDriven = onStart; }

// Takes g_lock, which is not recursive, so it must not be called by a thread that already holds
// it.
void PLAT_BassRender(uint8_t* buffer, size_t bytes) { Render(buffer, bytes); }

DWORD BASS_GetVersion() {
    g_nError = BASS_OK;
    return g_dwVersion;
}

BOOL BASS_GetDeviceDescription(int device, const char** description) {
    // Asking for device 0 reads the list anew, so a caller counting up from 0 sees one consistent
    // list until an index past its end fails.
    if (device == 0 || !g_bDevicesListed) ListDevices();
    if (device < 0 || static_cast<size_t>(device) >= g_devices.size() || !description) return Fail(BASS_ERROR_DEVICE);
    *description = g_devices[device];
    return Succeed();
}

BOOL BASS_Init(int device, DWORD freq, DWORD flags, HWND window) {
    // A code set with PLAT_BassFailInit wins over every other check, and nothing has been changed
    // when it is returned.
    if (int code = g_nFailInit.load()) return Fail(code);
    if (g_bInitialized) return Fail(BASS_ERROR_ALREADY);
    if (freq != BASS_OUTPUT_RATE) return Fail(BASS_ERROR_SPEED);
    const char* name = nullptr;
    // -1 leaves the name null for Open; any other index is looked up in a list read just now, so
    // it may differ from the list the caller last saw.
    if (device != -1) {
        ListDevices();
        if (device < 0 || static_cast<size_t>(device) >= g_devices.size()) return Fail(BASS_ERROR_DEVICE);
        name = g_devices[device];
    }
    std::string notice;
    if (!g_pfnDriven) {
        // Opened before g_bInitialized is set: after a failure the layer is still uninitialised
        // and BASS_Init can be tried again.
        if (int code = g_output.Open(name, Render, notice)) return Fail(code);
    }
    if (!notice.empty()) Notify(notice);
    std::lock_guard<std::mutex> guard(g_lock);
    // Clearing the mixer leaves its gain alone, so the volumes are put back here or an earlier
    // session's stream volume would carry over.
    g_nMusicVolume = g_nSampleVolume = g_nStreamVolume = 100;
    g_mixer.SetStreamVolume(g_nStreamVolume);
    g_bInitialized = true;
    return Succeed();
}

BOOL BASS_GetInfo(BASS_INFO* info) {
    if (!g_bInitialized) return Fail(BASS_ERROR_INIT);
    // The caller fills in size before the call; a structure of another size is refused rather than
    // written to.
    if (!info || info->size != sizeof(BASS_INFO)) return Fail(BASS_ERROR_ILLPARAM);
    std::lock_guard<std::mutex> guard(g_lock);
    info->flags = g_output.IsSilent() ? BASS_INFO_SILENT : 0;
    info->freq = BASS_OUTPUT_RATE;
    info->chans = BASS_OUTPUT_CHANNELS;
    info->bits = 16;
    info->buffer = BassOutput::kPeriodFrames * BASS_FRAME_BYTES;
    // One period in whole milliseconds, rounded down: at 44100 Hz a period of 1024 frames would
    // give 23.
    info->latency = BassOutput::kPeriodFrames * 1000 / BASS_OUTPUT_RATE;
    // Counts the list as last read, so it is 0 when nothing has listed the devices, as after
    // BASS_Init with -1 alone.
    info->devices = static_cast<DWORD>(g_devices.size());
    info->streams = static_cast<DWORD>(g_mixer.Count());
    info->minrate = 8000;
    info->maxrate = 48000;
    return Succeed();
}

BOOL BASS_Start() {
    if (!g_bInitialized) return Fail(BASS_ERROR_INIT);
    g_output.Start();
    return Succeed();
}

BOOL BASS_Stop() {
    if (!g_bInitialized) return Fail(BASS_ERROR_INIT);
    g_output.Stop();
    return Succeed();
}

void BASS_Free() {
    if (!g_bInitialized) {
        Fail(BASS_ERROR_INIT);
        return;
    }
    // Closed before the lock is taken: closing waits for a running render, which itself needs
    // g_lock, so the other order could deadlock.
    g_output.Close();
    std::lock_guard<std::mutex> guard(g_lock);
    // Destroys every stream with its decoder, so all handles end here and the callers' MP3 memory
    // is no longer read.
    g_mixer.Clear();
    g_bInitialized = false;
    Succeed();
}

int BASS_ErrorGetCode() { return g_nError; }

BOOL BASS_SetGlobalVolumes(int music, int sample, int stream) {
    if (!g_bInitialized) return Fail(BASS_ERROR_INIT);
    // All three are checked before one is stored, so a bad value leaves every volume unchanged.
    if (!IsVolume(music) || !IsVolume(sample) || !IsVolume(stream)) return Fail(BASS_ERROR_ILLPARAM);
    std::lock_guard<std::mutex> guard(g_lock);
    if (music != -1) g_nMusicVolume = music;
    if (sample != -1) g_nSampleVolume = sample;
    if (stream != -1) g_nStreamVolume = stream;
    g_mixer.SetStreamVolume(g_nStreamVolume);
    return Succeed();
}

HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, DWORD offset, DWORD length, DWORD flags) {
    if (!g_bInitialized) return Fail(BASS_ERROR_INIT);
    // Only sounds already in memory are taken; a file name is refused.
    if (!mem || !file) return Fail(BASS_ERROR_ILLPARAM);
    // Opened before the lock is taken: the output keeps playing meanwhile.
    std::unique_ptr<BassStream> stream;
    try {
        stream.reset(new BassStream);
        stream->decoder.reset(new BassDecoder);
    } catch (const std::bad_alloc&) {
        return Fail(BASS_ERROR_MEM);
    }
    // The MP3 is not copied: the caller's memory must stay valid until BASS_Free, since playing
    // decodes from it and a restart opens it again.
    stream->data = static_cast<const uint8_t*>(file) + offset;
    stream->size = length;
    if (int code = stream->decoder->Open(stream->data, stream->size)) return Fail(code);
    std::lock_guard<std::mutex> guard(g_lock);
    try {
        HSTREAM handle = g_mixer.Add(std::move(stream));
        Succeed();
        return handle;
    } catch (const std::bad_alloc&) {
        return Fail(BASS_ERROR_MEM);
    }
}

DWORD BASS_StreamGetLength(HSTREAM handle) {
    std::lock_guard<std::mutex> guard(g_lock);
    BassStream* stream = FindStream(handle);
    // 0xFFFFFFFF cannot be mistaken for a length, as lengths are whole frames of 4 bytes and end
    // at 0xFFFFFFFC at most.
    return stream ? stream->Length() : static_cast<DWORD>(-1);
}

BOOL BASS_StreamPlay(HSTREAM handle, BOOL flush, DWORD flags) {
    // Starting again from the beginning decodes anew: a new decoder, opened
    // without the lock while the output plays on, takes the old one's place
    // unless the stream has not moved (and cannot move, as it is stopped).
    std::unique_ptr<BassDecoder> fresh;
    if (flush) {
        const void* data;
        size_t size;
        {
            std::lock_guard<std::mutex> guard(g_lock);
            BassStream* stream = FindStream(handle);
            if (!stream) return FALSE;
            // A playing stream gets a new decoder even at position 0, because a render may move it
            // on between this locked block and the next.
            if (stream->Position() != 0 || (stream->playing && !stream->paused)) {
                data = stream->data;
                size = stream->size;
            } else {
                data = nullptr;
                size = 0;
            }
        }
        if (data) {
            try {
                fresh.reset(new BassDecoder);
            } catch (const std::bad_alloc&) {
                return Fail(BASS_ERROR_MEM);
            }
            // A failure here leaves the stream as it was, still playing if it was playing.
            if (int code = fresh->Open(data, size)) return Fail(code);
        }
    }
    DWORD position, length;
    {
        std::lock_guard<std::mutex> guard(g_lock);
        // Looked up again, since the lock was given up in between and the earlier pointer is not
        // relied on.
        BassStream* stream = FindStream(handle);
        if (!stream) return FALSE;
        // The old decoder goes with fresh, after the lock.
        if (fresh) stream->decoder.swap(fresh);
        // Without flush a stream goes on from where it stands; one already at its end stays
        // stopped, though the call still returns TRUE.
        stream->playing = stream->Position() < stream->Length();
        stream->paused = false;
        position = stream->Position();
        length = stream->Length();
    }
    // Called without the lock: the handler renders.
    if (g_pfnDriven) g_pfnDriven(position, length);
    return TRUE;
}

DWORD BASS_ChannelGetPosition(DWORD handle) {
    std::lock_guard<std::mutex> guard(g_lock);
    BassStream* stream = FindStream(handle);
    return stream ? stream->Position() : static_cast<DWORD>(-1);
}

BOOL BASS_ChannelPause(DWORD handle) {
    std::lock_guard<std::mutex> guard(g_lock);
    BassStream* stream = FindStream(handle);
    if (!stream) return FALSE;
    // Pausing needs a playing stream, and stopping clears the pause, so paused is only ever true
    // together with playing.
    if (!stream->playing || stream->paused) return Fail(BASS_ERROR_NOPLAY);
    stream->paused = true;
    return TRUE;
}

BOOL BASS_ChannelResume(DWORD handle) {
    std::lock_guard<std::mutex> guard(g_lock);
    BassStream* stream = FindStream(handle);
    if (!stream) return FALSE;
    if (!stream->paused) return Fail(BASS_ERROR_NOPAUSE);
    stream->paused = false;
    return TRUE;
}

BOOL BASS_ChannelStop(DWORD handle) {
    std::lock_guard<std::mutex> guard(g_lock);
    BassStream* stream = FindStream(handle);
    if (!stream) return FALSE;
    // The position stays, so a later BASS_StreamPlay without flush carries on from here, while one
    // with flush starts over.
    stream->playing = false;
    stream->paused = false;
    return TRUE;
}

BOOL BASS_MusicPlayEx(HMUSIC music, DWORD position, int flags, BOOL reset) {
    // No call here creates music, so once initialised every music handle is an unknown one.
    return Fail(g_bInitialized ? BASS_ERROR_HANDLE : BASS_ERROR_INIT);
}

void BASS_MusicFree(HMUSIC music) { Fail(g_bInitialized ? BASS_ERROR_HANDLE : BASS_ERROR_INIT); }
