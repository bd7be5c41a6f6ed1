// Rescaling packed 8-bit pixels with the box filter of GLU's gluScaleImage,
// byte for byte the same results, for any size to any size. The work is
// pure computation on the caller's buffers, split by rows across the
// cores the process may run on.
#pragma once

#include <cstdint>

// Scales widthIn x heightIn pixels of components bytes each (3 or 4), rows
// packed, into widthOut x heightOut pixels of componentsOut bytes each at
// out: componentsOut is components, or 4 for 3, the fourth byte then 255
// (pixels OpenGL takes in faster). 0 on success (as gluScaleImage),
// GLU_INVALID_VALUE for a side below 0 or another component count,
// GLU_OUT_OF_MEMORY when the filter's tables find no memory; out is then
// left unwritten.
int GL3D_ScaleImage(int components, int widthIn, int heightIn, const uint8_t* in, int widthOut, int heightOut,
                    uint8_t* out, int componentsOut);
