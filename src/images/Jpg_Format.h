// JPEG pictures with a JFIF segment, decoded by libjpeg from memory.
#pragma once

// jpeglib.h needs size_t and FILE declared first.
#include <cstddef>
#include <cstdio>

#include <jpeglib.h>

#include "images/Graphics_Format.h"

void JPG_Load(SYS_FILE* file, gBITMAP* image);
// Makes the decompressor read size bytes at data, which must stay valid
// until the decompressor is destroyed.
void JPG_SetMemorySource(j_decompress_ptr cinfo, const uint8_t* data, uint32_t size);
