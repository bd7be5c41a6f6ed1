// On Windows the Win32 types are the system's own.
#pragma once

#include <windows.h>
