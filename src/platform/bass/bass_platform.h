// What the audio layer offers beyond the library interface: where its
// notices go, and the seams where tests step in.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/bass/bass_format.h"
#include "platform/win32/win32_types.h"

// Notices of the layer (such as the fall-back to the silent output) go to
// the handler; without one they go to standard error. Null removes it.
typedef void (*PLAT_NOTICEPROC)(const char* text);
void PLAT_BassSetNoticeHandler(PLAT_NOTICEPROC handler);

// The version BASS_GetVersion reports; BASS_VERSION restores the real one.
void PLAT_BassSetVersion(DWORD version);

// While code is not 0, BASS_Init fails with that error code and opens
// nothing.
void PLAT_BassFailInit(int code);

// Driven output, for recording: while a start handler is set, BASS_Init
// opens no output device and lists none, and the streams advance only as
// PLAT_BassRender mixes them. The handler is called whenever BASS_StreamPlay
// starts a stream, with its position and length in bytes. Set before
// BASS_Init; null returns to the device output.
typedef void (*PLAT_BASSSTARTPROC)(DWORD position, DWORD length);
void PLAT_BassDrive(PLAT_BASSSTARTPROC onStart);
// Mixes the next bytes (whole frames of 16-bit stereo at 44100 Hz) of the
// playing streams into buffer, exactly as an output device would play
// them, and moves their positions on.
void PLAT_BassRender(uint8_t* buffer, size_t bytes);
