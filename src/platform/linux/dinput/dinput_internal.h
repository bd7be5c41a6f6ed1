// Shared inside the dinput layer only.
#pragma once

// The scan code of an SDL scancode, or 0 for keys without one.
int DInput_KeyCode(int sdlScancode);
