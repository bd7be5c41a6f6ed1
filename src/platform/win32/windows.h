// The Win32 subset the engine is written against, provided on Linux.
// Types, constants and values are those of the Win32 interface, so engine
// code reads as it would on Windows; only what the engine calls exists.
#pragma once

#include <cstddef>
#include <cstdint>

#include "win32_types.h"
#include "win32_kernel.h"
#include "win32_user.h"
#include "win32_gdi.h"
#include "platform.h"
