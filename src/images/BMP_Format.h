// Windows and OS/2 bitmaps: 8-bit palette and 24-bit pictures, plain or
// run-length encoded.
#pragma once

#include "images/Graphics_Format.h"

void BMP_Load(SYS_FILE* file, gBITMAP* image);
