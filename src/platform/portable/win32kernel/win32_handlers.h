// The parts of the layer's seams that are the same on every platform: the
// exit and message-box handlers tests and fuzzers install, and the answer
// VELVANOR_MESSAGEBOX gives. Each platform's kernel library builds them in
// and shows its boxes around them.
#pragma once

#include "platform/win32/platform.h"

// True for a box that asks Yes or No; any other box only tells.
bool Win32_IsYesNo(UINT type);

// Writes a box's caption and text to standard error, as every box does
// first; returns the answer VELVANOR_MESSAGEBOX gives, or 0 when it gives
// none.
int Win32_AnnounceBox(const char* text, const char* caption, UINT type);

// The handler installed with PLAT_SetBoxHandler, or null.
PLAT_BOXHANDLER Win32_GetBoxHandler();

// Provided by each platform's crash bridge. Called by PLAT_Exit before an
// exit handler runs: what unwinds from the handler is the way out of the
// process, which the crash bridge lets pass.
void Win32_ExitUnwinding();
