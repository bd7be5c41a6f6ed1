// The encoder's side of the RAR 2.0 compressed format: its limits, and the
// slot that holds a length or a distance (the tables themselves are the
// format's, in Rar_Format.h).
#pragma once

#include <cstdint>

#include "files/rar/Rar_Format.h"

#define RARENC_MAX_DISTANCE (RAR_WINDOW_SIZE - 1)
#define RARENC_MAX_MATCH 257

// The slot whose range holds a length value 0..255 (length minus its minimum).
int RARENC_LengthSlot(uint32_t value);
// The distance symbol whose range holds distance − 1 (0..0xFFFFF).
int RARENC_DistSlot(uint32_t value);
