// The OpenGL 1 and GLU calls the engine makes that Emscripten's emulation
// of OpenGL 1 over WebGL lacks, or takes otherwise (WebGL.h).
#include <GL/gl.h>
#include <GL/glu.h>
#include <SDL.h>
#include <emscripten/html5.h>
#include <emscripten/html5_webgl.h>

#include "platform/win32/win32_gdi.h"

#undef glTexImage2D
#undef glDeleteTextures
#undef glViewport
extern "C" void glViewport(GLint x, GLint y, GLsizei width, GLsizei height);
extern "C" void glDeleteTextures(GLsizei count, const GLuint* textures);
extern "C" void glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                             GLint border, GLenum format, GLenum type, const void* pixels);
extern "C" void glGenerateMipmap(GLenum target);

// The errors an upload's caller reads are the upload's own: what WebGL
// refused of the emulation before (a query of desktop OpenGL's limits such
// as GL_MAX_LIGHTS, unknown to WebGL) is dropped first. WebGL 1 knows no
// sized internal formats: the texture takes the pixels' own format, so the
// 4-byte pixels of a rescaled picture without alpha make an RGBA texture
// whose alpha is 1 throughout, drawn as the RGB one would be.
extern "C" void WEB_glTexImage2D(GLenum target, GLint level, GLint, GLsizei width, GLsizei height, GLint border,
                                 GLenum format, GLenum type, const void* pixels) {
    for (int i = 0; i < 16 && glGetError() != GL_NO_ERROR; i++) {
    }
    glTexImage2D(target, level, static_cast<GLint>(format), width, height, border, format, type, pixels);
}

extern "C" void WEB_glDeleteTextures(GLsizei count, const GLuint* textures) {
    if (emscripten_webgl_get_current_context()) glDeleteTextures(count, textures);
}

namespace {

// The viewport the program last asked for, in its window's pixels.
struct Viewport {
    bool asked = false;
    GLint x = 0, y = 0;
    GLsizei width = 0, height = 0;
    int canvasWidth = 0, canvasHeight = 0;  // the canvas it was scaled to
};
Viewport g_viewport;

// The asked viewport, scaled from the window's size to the canvas's.
void ApplyViewport() {
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    int windowWidth = 0, windowHeight = 0, canvasWidth = 0, canvasHeight = 0;
    if (window) SDL_GetWindowSize(window, &windowWidth, &windowHeight);
    emscripten_get_canvas_element_size("#canvas", &canvasWidth, &canvasHeight);
    g_viewport.canvasWidth = canvasWidth;
    g_viewport.canvasHeight = canvasHeight;
    if (windowWidth <= 0 || windowHeight <= 0 || canvasWidth <= 0 || canvasHeight <= 0) {
        glViewport(g_viewport.x, g_viewport.y, g_viewport.width, g_viewport.height);
        return;
    }
    auto scale = [](long long value, int to, int from) { return static_cast<GLint>(value * to / from); };
    glViewport(scale(g_viewport.x, canvasWidth, windowWidth), scale(g_viewport.y, canvasHeight, windowHeight),
               scale(g_viewport.width, canvasWidth, windowWidth), scale(g_viewport.height, canvasHeight, windowHeight));
}

}  // namespace

extern "C" void WEB_glViewport(GLint x, GLint y, GLsizei width, GLsizei height) {
    g_viewport = Viewport{true, x, y, width, height, 0, 0};
    ApplyViewport();
}

// After the frame: the canvas takes the page's size again where a window's
// size (the display mode's) or a resize of the page changed it, and the
// viewport follows it.
BOOL WEB_SwapBuffers(HDC dc) {
    BOOL swapped = SwapBuffers(dc);
    double pageWidth = 0, pageHeight = 0;
    emscripten_get_element_css_size("#canvas", &pageWidth, &pageHeight);
    int width = static_cast<int>(pageWidth), height = static_cast<int>(pageHeight);
    int canvasWidth = 0, canvasHeight = 0;
    emscripten_get_canvas_element_size("#canvas", &canvasWidth, &canvasHeight);
    if (width > 0 && height > 0 && (width != canvasWidth || height != canvasHeight))
        emscripten_set_canvas_element_size("#canvas", width, height);
    emscripten_get_canvas_element_size("#canvas", &canvasWidth, &canvasHeight);
    if (g_viewport.asked && (canvasWidth != g_viewport.canvasWidth || canvasHeight != g_viewport.canvasHeight))
        ApplyViewport();
    return swapped;
}

// The engine's textures are powers of two, which WebGL can make mipmaps of.
extern "C" GLint gluBuild2DMipmaps(GLenum target, GLint internalFormat, GLsizei width, GLsizei height, GLenum format,
                                   GLenum type, const void* pixels) {
    WEB_glTexImage2D(target, 0, internalFormat, width, height, 0, format, type, pixels);
    glGenerateMipmap(target);
    return 0;
}

// The texts of GLU's own table.
extern "C" const GLubyte* gluErrorString(GLenum code) {
    const char* text = nullptr;
    switch (code) {
        case GL_NO_ERROR:
            text = "no error";
            break;
        case GL_INVALID_ENUM:
            text = "invalid enumerant";
            break;
        case GL_INVALID_VALUE:
            text = "invalid value";
            break;
        case GL_INVALID_OPERATION:
            text = "invalid operation";
            break;
        case GL_STACK_OVERFLOW:
            text = "stack overflow";
            break;
        case GL_STACK_UNDERFLOW:
            text = "stack underflow";
            break;
        case GL_OUT_OF_MEMORY:
            text = "out of memory";
            break;
        case GLU_INVALID_ENUM:
            text = "invalid enumerant";
            break;
        case GLU_INVALID_VALUE:
            text = "invalid value";
            break;
        case GLU_OUT_OF_MEMORY:
            text = "out of memory";
            break;
        default:
            break;
    }
    return reinterpret_cast<const GLubyte*>(text);
}

// The one layout the engine draws with: two texture coordinates and three
// vertex coordinates per vertex.
extern "C" void glInterleavedArrays(GLenum format, GLsizei stride, const void* pointer) {
    if (format != GL_T2F_V3F) return;
    if (stride == 0) stride = 5 * sizeof(GLfloat);
    const auto* floats = static_cast<const GLfloat*>(pointer);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_NORMAL_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glEnableClientState(GL_VERTEX_ARRAY);
    glTexCoordPointer(2, GL_FLOAT, stride, floats);
    glVertexPointer(3, GL_FLOAT, stride, floats + 2);
}
