// Drawing contexts, pixel formats, buffer swaps and WGL over SDL's GL.
#include <SDL.h>

#include "platform/linux/win32/win32_window.h"

namespace {

// The formats: every combination of double buffering, a depth buffer of 0,
// 16 or 24 bits and a stencil buffer of 0 or 8 bits, numbered from 1.
const int kDepths[] = {0, 16, 24};
const int kStencils[] = {0, 8};
const int kFormats = 2 * 3 * 2;

struct Format {
    bool doubleBuffer;
    int depthBits;
    int stencilBits;
};

Format Describe(int format) {
    int index = format - 1;
    return Format{index / 6 == 1, kDepths[(index / 2) % 3], kStencils[index % 2]};
}

int Number(bool doubleBuffer, int depthIndex, int stencilIndex) {
    return 1 + (doubleBuffer ? 6 : 0) + depthIndex * 2 + stencilIndex;
}

struct Win32GLContext : Win32Handle {
    // A context whose display went away ends with the process.
    ~Win32GLContext() override {
        if (!Win32_DisplayLost()) SDL_GL_DeleteContext(context);
    }
    SDL_GLContext context = nullptr;
};

Win32DC* FindDC(HDC handle) {
    Win32DC* found = nullptr;
    Win32_ForEachWindow([&](Win32Window* window) {
        if (reinterpret_cast<HDC>(&window->dc) == handle) found = &window->dc;
    });
    if (!found) SetLastError(ERROR_INVALID_HANDLE);
    return found;
}

Win32GLContext* FindContext(HGLRC handle) {
    auto* context = dynamic_cast<Win32GLContext*>(Win32_FindHandle(handle));
    if (!context) SetLastError(ERROR_INVALID_HANDLE);
    return context;
}

}  // namespace

HDC GetDC(HWND handle) {
    Win32Window* window = Win32_FindWindow(handle);
    return window ? reinterpret_cast<HDC>(&window->dc) : nullptr;
}

// The window keeps its own context: releasing only checks it.
int ReleaseDC(HWND handle, HDC dc) {
    Win32Window* window = Win32_FindWindow(handle);
    return window && reinterpret_cast<HDC>(&window->dc) == dc ? 1 : 0;
}

int GetDeviceCaps(HDC dc, int index) {
    if (!FindDC(dc) || index != BITSPIXEL) return 0;
    DEVMODEA mode = {};
    if (Win32_ModeInEffect(&mode)) return static_cast<int>(mode.dmBitsPerPel);
    return Win32_DesktopBits();
}

// The smallest buffers that hold what the descriptor asks for.
int ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* descriptor) {
    if (!FindDC(dc)) return 0;
    const DWORD needed = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
    if (!descriptor || descriptor->nSize != sizeof(PIXELFORMATDESCRIPTOR) || (descriptor->dwFlags & needed) != needed ||
        descriptor->iPixelType != PFD_TYPE_RGBA) {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return 0;
    }
    int depthIndex = descriptor->cDepthBits == 0 ? 0 : descriptor->cDepthBits <= 16 ? 1 : 2;
    int stencilIndex = descriptor->cStencilBits ? 1 : 0;
    return Number((descriptor->dwFlags & PFD_DOUBLEBUFFER) != 0, depthIndex, stencilIndex);
}

// The visual of an SDL window is fixed when it is made, so a format with
// other buffers gives the window a new SDL window.
BOOL SetPixelFormat(HDC handle, int format, const PIXELFORMATDESCRIPTOR* descriptor) {
    Win32DC* dc = FindDC(handle);
    if (!dc) return FALSE;
    if (format < 1 || format > kFormats || !descriptor) {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return FALSE;
    }
    Format wanted = Describe(format);
    Win32Window* window = dc->window;
    if (wanted.depthBits != window->depthBits || wanted.stencilBits != window->stencilBits) {
        int oldDepth = window->depthBits, oldStencil = window->stencilBits;
        window->depthBits = wanted.depthBits;
        window->stencilBits = wanted.stencilBits;
        if (!Win32_RecreateSdlWindow(window)) {
            window->depthBits = oldDepth;
            window->stencilBits = oldStencil;
            SetLastError(ERROR_INVALID_PIXEL_FORMAT);
            return FALSE;
        }
    }
    dc->format = format;
    dc->descriptor = *descriptor;
    return TRUE;
}

BOOL SwapBuffers(HDC handle) {
    Win32DC* dc = FindDC(handle);
    if (!dc || Win32_DisplayLost()) return FALSE;
    int width, height;
    SDL_GL_GetDrawableSize(dc->window->sdl, &width, &height);
    Win32_RunSwapHook(width, height);
    SDL_GL_SwapWindow(dc->window->sdl);
    return TRUE;
}

// SDL makes a new context current; WGL does not, so the previous one comes
// back.
HGLRC wglCreateContext(HDC handle) {
    Win32DC* dc = FindDC(handle);
    if (!dc) return nullptr;
    if (!dc->format || Win32_DisplayLost()) {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return nullptr;
    }
    SDL_Window* previousWindow = SDL_GL_GetCurrentWindow();
    SDL_GLContext previous = SDL_GL_GetCurrentContext();
    SDL_GLContext context = SDL_GL_CreateContext(dc->window->sdl);
    if (!context) {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return nullptr;
    }
    SDL_GL_MakeCurrent(previous ? previousWindow : dc->window->sdl, previous);
    auto* object = new Win32GLContext;
    object->context = context;
    return reinterpret_cast<HGLRC>(object);
}

// Once the display went away the current context stays as it is: GL is
// not asked to let go of it.
BOOL wglMakeCurrent(HDC handle, HGLRC contextHandle) {
    if (!contextHandle) {
        if (!Win32_DisplayLost()) SDL_GL_MakeCurrent(SDL_GL_GetCurrentWindow(), nullptr);
        return TRUE;
    }
    Win32DC* dc = FindDC(handle);
    Win32GLContext* context = FindContext(contextHandle);
    if (!dc || !context) return FALSE;
    if (Win32_DisplayLost() || SDL_GL_MakeCurrent(dc->window->sdl, context->context) != 0) {
        SetLastError(ERROR_INVALID_PIXEL_FORMAT);
        return FALSE;
    }
    return TRUE;
}

BOOL wglDeleteContext(HGLRC contextHandle) {
    Win32GLContext* context = FindContext(contextHandle);
    if (!context) return FALSE;
    if (SDL_GL_GetCurrentContext() == context->context && !Win32_DisplayLost())
        SDL_GL_MakeCurrent(SDL_GL_GetCurrentWindow(), nullptr);
    delete context;
    return TRUE;
}

PROC wglGetProcAddress(LPCSTR name) {
    if (!name || !SDL_GL_GetCurrentContext()) return nullptr;
    return reinterpret_cast<PROC>(SDL_GL_GetProcAddress(name));
}
