// PCX pictures: 256 colours with the palette at the end, or 24 bits in
// three planes per scan line.
#pragma once

#include "images/Graphics_Format.h"

void PCX_Load(SYS_FILE* file, gBITMAP* image);
