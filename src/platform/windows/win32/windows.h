// The Win32 interface on Windows: the system's own headers, with the
// layer's seams (platform.h) beside them. Message boxes go through the
// seam first (VELVANOR_MESSAGEBOX, the box handler), then to the real box.
#pragma once

#include <windows.h>
// WinMM's timeGetTime, which the lean windows.h leaves out.
#include <mmsystem.h>

#include "platform/win32/platform.h"

#undef MessageBoxA
#define MessageBoxA PLAT_MessageBoxA
