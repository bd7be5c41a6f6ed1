// DirectInput 7 on Windows: the system's own header at that version.
#pragma once

#define DIRECTINPUT_VERSION 0x0700
#include <dinput.h>

// The header writes this one code as a plain number, which does not fit an
// HRESULT; every other code is one.
#undef DIERR_NOTBUFFERED
#define DIERR_NOTBUFFERED static_cast<HRESULT>(0x80040207L)
