// GIF pictures (87a, 89a): the first image, decoded by the engine's own
// LZW decoder into an 8-bit palette picture.
#pragma once

#include "images/Graphics_Format.h"

void GIF_Load(SYS_FILE* file, gBITMAP* image);
// The decoder's two steps: the next code of the current width, and the
// string of a code written at the output position.
int GIF_ReadCode();
void GIF_WriteString(int code);
