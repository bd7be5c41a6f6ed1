// Win32 GDI and WGL services: drawing contexts, pixel formats, buffer swaps
// and OpenGL rendering contexts.
#pragma once

#include "win32_types.h"
