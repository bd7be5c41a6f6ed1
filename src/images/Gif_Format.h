// GIF pictures (87a, 89a): the first image, decoded by the engine's own
// LZW decoder into an 8-bit palette picture.
#pragma once

#include "images/Graphics_Format.h"

void GIF_Load(SYS_FILE* file, gBITMAP* image);
