// The audio library interface the engine is written against, provided on
// Linux over SDL2 audio and libmpg123. Only the operations the engine calls
// exist. Output is always 44100 Hz, 16-bit stereo, and every stream decodes
// to that format, so one second of playback is 176400 position bytes.
//
// All operations are for the main thread; the output plays on a thread of
// its own. Every operation sets the code that BASS_ErrorGetCode returns: 0
// on success, one of the BASS_ERROR_ codes on failure.
#pragma once

#include "platform/win32/win32_types.h"
#include "platform/win32/win32_user.h"

#define BASS_VERSION 0x00020001u

typedef DWORD HSTREAM;
typedef DWORD HMUSIC;
typedef DWORD HCHANNEL;

// Error codes.
#define BASS_OK 0
#define BASS_ERROR_MEM 1
#define BASS_ERROR_DRIVER 3
#define BASS_ERROR_HANDLE 5
#define BASS_ERROR_FORMAT 6
#define BASS_ERROR_INIT 8
#define BASS_ERROR_ALREADY 14
#define BASS_ERROR_NOPAUSE 16
#define BASS_ERROR_ILLPARAM 20
#define BASS_ERROR_DEVICE 23
#define BASS_ERROR_NOPLAY 24
#define BASS_ERROR_SPEED 25

// Stream flag accepted for compatibility: streams always decode to 16 bits.
#define BASS_SAMPLE_8BITS 1u

// BASS_INFO flags.
#define BASS_INFO_SILENT 1u  // no output device opened; a silent output keeps real-time pace

// What BASS_GetInfo tells about the output. The caller sets size to 44.
struct BASS_INFO {
    DWORD size;
    DWORD flags;    // BASS_INFO_ flags
    DWORD freq;     // output rate in Hz
    DWORD chans;    // output channels
    DWORD bits;     // bits per sample
    DWORD buffer;   // bytes rendered per output period
    DWORD latency;  // milliseconds of one output period
    DWORD devices;  // output devices listed by BASS_GetDeviceDescription
    DWORD streams;  // streams that exist
    DWORD minrate;  // lowest MP3 sample rate decoded (streams are resampled to freq)
    DWORD maxrate;  // highest MP3 sample rate decoded
};

DWORD BASS_GetVersion();
// Description of output device number device (0, 1, ...); false past the
// last one. Asking for device 0 reads SDL's list of output devices afresh.
// The text stays valid as long as the process runs.
BOOL BASS_GetDeviceDescription(int device, const char** description);
// Opens output device number device, or the default output for -1, at freq
// (44100 only). Where the default output cannot be opened, a silent output
// takes its place and a notice says so (see bass_platform.h).
BOOL BASS_Init(int device, DWORD freq, DWORD flags, HWND window);
BOOL BASS_GetInfo(BASS_INFO* info);
BOOL BASS_Start();
// Stops all output: no channel advances until BASS_Start.
BOOL BASS_Stop();
// Closes the output and frees every stream.
void BASS_Free();
int BASS_ErrorGetCode();
// Volumes 0 to 100; -1 leaves one unchanged. The stream volume scales every
// stream.
BOOL BASS_SetGlobalVolumes(int music, int sample, int stream);

// An MP3 stream decoded from memory (mem true; file names are not
// supported): length bytes at offset bytes into file. Every MP3 that
// libmpg123 reads is accepted and resampled to 44100 Hz stereo.
HSTREAM BASS_StreamCreateFile(BOOL mem, const void* file, DWORD offset, DWORD length, DWORD flags);
// Decoded length in bytes; (DWORD)-1 on failure.
DWORD BASS_StreamGetLength(HSTREAM stream);
// Plays the stream, from its start when flush is true, otherwise from where
// it stands. flags are accepted and ignored.
BOOL BASS_StreamPlay(HSTREAM stream, BOOL flush, DWORD flags);

// Bytes of the channel that the output has played: 0 before playback,
// unchanged while paused or stopped; (DWORD)-1 on failure.
DWORD BASS_ChannelGetPosition(DWORD handle);
BOOL BASS_ChannelPause(DWORD handle);
BOOL BASS_ChannelResume(DWORD handle);
BOOL BASS_ChannelStop(DWORD handle);

// Tracker-module music is not supported: no music handle is ever valid.
BOOL BASS_MusicPlayEx(HMUSIC music, DWORD position, int flags, BOOL reset);
void BASS_MusicFree(HMUSIC music);
