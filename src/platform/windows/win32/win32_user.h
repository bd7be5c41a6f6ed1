// On Windows the Win32 user interface is the system's own.
#pragma once

#include <windows.h>
