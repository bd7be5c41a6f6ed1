// What the win32 layer's event pump hands to the DirectInput devices.
#pragma once

#include "windows.h"

// The scan code of an SDL scancode, or 0 for keys without one.
int DInput_KeyCode(int sdlScancode);

void DInput_Key(int scanCode, bool pressed);
void DInput_MouseMotion(int dx, int dy);
// Buttons 0 to 3: left, right, middle, the first extra button.
void DInput_MouseButton(int button, bool pressed);
void DInput_MouseWheel(int dz);
// The input focus moved: foreground devices of other windows are lost.
void DInput_FocusChanged(HWND focus);
// True while an exclusive mouse is acquired for the focused window: the
// pointer is then hidden and motion is reported without limits.
bool DInput_WantsRelativeMouse();
