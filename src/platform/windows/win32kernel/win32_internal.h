// What the Windows kernel part shares between its files.
#pragma once

#include "platform/win32/windows.h"

// Marks the unwinding that an exit handler starts on this thread, which the
// crash bridge lets go on.
void Win32_ExitUnwinding();
