#include "render/OpenGLUtil.h"

#include "system/System.h"

int gluConvertgBITMAP(gBITMAP* source, gBITMAP* destination, GLenum format, int release) {
    gBITMAP local;
    gBITMAP* target = source == destination ? &local : destination;
    if (format == GL_RGB) {
        BITMAP_SetPixelFormat(target, 24, 0, 0x0000FF, 0x00FF00, 0xFF0000, 1);
    } else if (format == GL_RGBA) {
        BITMAP_SetPixelFormat(target, 32, 0, 0x0000FF, 0x00FF00, 0xFF0000, 1);
    } else {
        SYS_ErrorPrompt("gluConvertgBITMAP(): GL_FMTUNKNOWN Format");
        return 0;
    }
    BITMAP_Convert(source, target, release);
    if (target == &local) *source = local;
    return 0;
}

void gluBegin2D() {
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glDisable(GL_LIGHTING);
    glDepthMask(GL_FALSE);
    glDisable(GL_DEPTH_TEST);
}

void gluEnd2D() {
    glDepthMask(GL_TRUE);
    glEnable(GL_DEPTH_TEST);
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_BLEND);
    glCullFace(GL_BACK);
}

// Rows are stepped by each record's pitch, so alpha pictures with padded
// rows (BMP, TGA) line up with the image.
GLenum gluMergeAlphagBITMAP(gBITMAP* image, const gBITMAP* alpha, GLenum format) {
    if (alpha->bpp != 8 || format != GL_RGBA || image->bpp != 32) return GL_INVALID_VALUE;
    if (alpha->width != image->width || alpha->height != image->height) return GL_INVALID_VALUE;
    SYS_ASSERT(image->pixels != nullptr && alpha->pixels != nullptr);
    for (int32_t y = 0; y < image->height; y++) {
        uint8_t* pixel = image->pixels + static_cast<size_t>(y) * image->pitch;
        const uint8_t* value = alpha->pixels + static_cast<size_t>(y) * alpha->pitch;
        for (int32_t x = 0; x < image->width; x++) pixel[4 * x + 3] |= value[x];
    }
    return GL_NO_ERROR;
}
