// COpenGLDevice: the window, its display mode, the rendering context and
// what the OpenGL implementation offers; also the frame-rate meter.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>

#include "platform/win32/windows.h"
#include "window/CWnd.h"

// Changes the pixel format about to be used.
typedef void (*GLPIXELFORMATHOOK)(PIXELFORMATDESCRIPTOR* descriptor);
// A negative result drops the mode from the table.
typedef int32_t (*GLMODEFILTER)(DEVMODEA* mode);

struct GLMODE {
    uint32_t dwWidth;
    uint32_t dwHeight;
    uint32_t dwBits;
};

#define GL_WINDOWED_STYLE (WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_OVERLAPPEDWINDOW)
#define GL_FULLSCREEN_STYLE (WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS | WS_CLIPCHILDREN)

class COpenGLDevice {
public:
    COpenGLDevice();
    virtual ~COpenGLDevice();
    COpenGLDevice(const COpenGLDevice&) = delete;
    COpenGLDevice& operator=(const COpenGLDevice&) = delete;

    int SetFullScreen(int width, int height, int bits, int depthBits, GLPIXELFORMATHOOK hook);
    int SetWindowed(int width, int height, int depthBits, DWORD style, GLPIXELFORMATHOOK hook);
    void ToggleFullScreen();
    float UpdateFPS();
    int IsExtensionSupported(const char* name);
    void OnActiveChange(int active);
    void OnWinMessage(SYS_WINMSG* message);

    void EnumModes();
    int InitGL(int bits, int depthBits, GLPIXELFORMATHOOK hook);
    void ReleaseGL();
    void Destroy();
    void ReadExtensions();

    static void OnDeviceShutdown(void* data);
    static void OnDeviceActivate(void* data);
    static void OnDeviceWinMessage(void* data);

    GLint m_nMaxLights;
    GLint m_nMaxTextureSize;
    int32_t m_bClipVolumeHint;
    int32_t m_bTexEnvAdd;
    int32_t m_bTexEnvCombine;
    int32_t m_bTexEnvCombine4;
    int32_t m_bMultitexture;
    float m_fFPS;
    uint32_t m_dwFPSTime;
    uint32_t m_dwFrames;
    const char* m_pszName;
    CWnd* m_pWnd;
    int32_t m_bModesEnumerated;
    uint32_t m_nModes;
    GLMODE* m_pModes;
    HDC m_hDC;
    HGLRC m_hRC;
    int32_t m_bFullScreen;
    int32_t m_nWidth;
    int32_t m_nHeight;
    int32_t m_nBits;
    int32_t m_nDepthBits;
    int32_t m_nStencilBits;
    int32_t m_bReady;
    char** m_ppExtensions;
    char* m_pszExtensions;
    uint32_t m_nExtensions;
    int32_t m_bRestylePending;
    GLMODEFILTER m_pfnModeFilter;

private:
    bool HasWindow() const;
    // The window object and its class; false when the class cannot be
    // registered (the object stays).
    bool CreateWindowObject();
    // Records the mode just set, marks the device ready and announces the
    // mode with SYS_EV_DISPLAYMODE.
    void SetReady(int width, int height, int bits, int depthBits);
};

extern COpenGLDevice* g_pOpenGLDevice;

// The multitexture entry points of the current context, for drawing code.
extern PFNGLMULTITEXCOORD1FARBPROC g_pfnMultiTexCoord1fARB;
extern PFNGLMULTITEXCOORD2FARBPROC g_pfnMultiTexCoord2fARB;
extern PFNGLMULTITEXCOORD3FARBPROC g_pfnMultiTexCoord3fARB;
extern PFNGLMULTITEXCOORD4FARBPROC g_pfnMultiTexCoord4fARB;
extern PFNGLACTIVETEXTUREARBPROC g_pfnActiveTextureARB;
extern PFNGLCLIENTACTIVETEXTUREARBPROC g_pfnClientActiveTextureARB;
