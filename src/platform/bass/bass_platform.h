// What the audio layer offers beyond the library interface: where its
// notices go, and the seams where tests step in.
#pragma once

#include "platform/win32/windows.h"

// Notices of the layer (such as the fall-back to the silent output) go to
// the handler; without one they go to standard error. Null removes it.
typedef void (*PLAT_NOTICEPROC)(const char* text);
void PLAT_BassSetNoticeHandler(PLAT_NOTICEPROC handler);

// The version BASS_GetVersion reports; BASS_VERSION restores the real one.
void PLAT_BassSetVersion(DWORD version);

// While code is not 0, BASS_Init fails with that error code and opens
// nothing.
void PLAT_BassFailInit(int code);
