// Conversions of picture records into the byte layouts OpenGL reads.
#pragma once

#include <GL/gl.h>

#include "images/Graphics_Format.h"

// Rewrites source into destination (which may be the same record) in the
// GL_RGB layout (bytes red, green, blue) or the GL_RGBA layout (red, green,
// blue and a fourth byte 0); release 1 releases the source's pixels. Any
// other format is offered as an error and converts nothing. Returns 0.
int gluConvertgBITMAP(gBITMAP* source, gBITMAP* destination, GLenum format, int release);

// Puts the 8-bit values of alpha into the fourth byte of every pixel of a
// GL_RGBA image of the same size. GL_INVALID_VALUE (nothing changed) when
// alpha is not 8-bit, the image not 32-bit, the format not GL_RGBA, or the
// sizes differ.
GLenum gluMergeAlphagBITMAP(gBITMAP* image, const gBITMAP* alpha, GLenum format);

// The state sprites and fonts draw in: no texture coordinate generation, no
// lighting, no depth test or depth writes.
void gluBegin2D();
// And back: depth test and writes, no alpha test or blending, back faces
// culled.
void gluEnd2D();
