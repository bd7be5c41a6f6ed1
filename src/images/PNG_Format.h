// PNG pictures, decoded by libpng into 8-bit grey or palette pictures or
// 24-bit pictures, with a separate alpha plane where the file has alpha.
#pragma once

#include <png.h>

#include "images/Graphics_Format.h"

// 1 when the file starts with the PNG signature; leaves the file after its
// first 4 bytes.
int PNG_Check(SYS_FILE* file);
void PNG_Load(SYS_FILE* file, gBITMAP* image);
// libpng's read and error callbacks over the file object.
void PNG_Read(png_structp png, png_bytep data, png_size_t length);
[[noreturn]] void PNG_Error(png_structp png, png_const_charp message);
