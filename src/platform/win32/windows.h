// The Win32 subset the engine is written against, provided on Linux.
// Types, constants and values are those of the Win32 interface, so engine
// code reads as it would on Windows; only what the engine calls exists.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/win32/platform.h"
#include "platform/win32/win32_gdi.h"
#include "platform/win32/win32_kernel.h"
#include "platform/win32/win32_types.h"
#include "platform/win32/win32_user.h"
