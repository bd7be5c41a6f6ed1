// Truevision TGA pictures: colour-mapped, true-colour and grey, plain or
// run-length encoded.
#pragma once

#include "images/Graphics_Format.h"

void TGA_Load(SYS_FILE* file, gBITMAP* image);
