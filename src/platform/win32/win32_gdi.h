// Win32 GDI and WGL services: display modes, drawing contexts, pixel
// formats, buffer swaps and OpenGL rendering contexts.
#pragma once

#include "platform/win32/win32_types.h"
#include "platform/win32/win32_user.h"

typedef struct HDC__* HDC;
typedef struct HGLRC__* HGLRC;
typedef void* HGDIOBJ;
typedef LONG_PTR (*PROC)();

#define BLACK_BRUSH 4
HGDIOBJ GetStockObject(int object);

// Display modes. Colour depth is emulated: a mode of the display's size is
// granted at 16, 24 or 32 bits and reported as asked, while the rendering
// stays true-colour.
#define CCHDEVICENAME 32

typedef struct _devicemodeA {
    BYTE dmDeviceName[CCHDEVICENAME];
    WORD dmSpecVersion;
    WORD dmDriverVersion;
    WORD dmSize;
    WORD dmDriverExtra;
    DWORD dmFields;
    DWORD dmBitsPerPel;
    DWORD dmPelsWidth;
    DWORD dmPelsHeight;
    DWORD dmDisplayFlags;
    DWORD dmDisplayFrequency;
} DEVMODEA, *LPDEVMODEA;

#define DM_BITSPERPEL 0x00040000u
#define DM_PELSWIDTH 0x00080000u
#define DM_PELSHEIGHT 0x00100000u
#define DM_DISPLAYFREQUENCY 0x00400000u

#define ENUM_CURRENT_SETTINGS ((DWORD)-1)
#define ENUM_REGISTRY_SETTINGS ((DWORD)-2)

#define CDS_TEST 0x00000002u
#define CDS_FULLSCREEN 0x00000004u

#define DISP_CHANGE_SUCCESSFUL 0
#define DISP_CHANGE_FAILED (-1)
#define DISP_CHANGE_BADMODE (-2)

// Modes of the display (only the primary display, deviceName null).
BOOL EnumDisplaySettingsA(LPCSTR deviceName, DWORD modeIndex, LPDEVMODEA mode);
// With a mode: succeeds when the display has a mode of that size; a window
// with the WS_POPUP style is full screen while the change is in effect.
// With null: back to the desktop mode.
LONG ChangeDisplaySettingsA(LPDEVMODEA mode, DWORD flags);

// Drawing contexts: each window has its own (CS_OWNDC).
HDC GetDC(HWND window);
int ReleaseDC(HWND window, HDC dc);

#define BITSPIXEL 12
int GetDeviceCaps(HDC dc, int index);

// Pixel formats.
typedef struct tagPIXELFORMATDESCRIPTOR {
    WORD nSize;
    WORD nVersion;
    DWORD dwFlags;
    BYTE iPixelType;
    BYTE cColorBits;
    BYTE cRedBits;
    BYTE cRedShift;
    BYTE cGreenBits;
    BYTE cGreenShift;
    BYTE cBlueBits;
    BYTE cBlueShift;
    BYTE cAlphaBits;
    BYTE cAlphaShift;
    BYTE cAccumBits;
    BYTE cAccumRedBits;
    BYTE cAccumGreenBits;
    BYTE cAccumBlueBits;
    BYTE cAccumAlphaBits;
    BYTE cDepthBits;
    BYTE cStencilBits;
    BYTE cAuxBuffers;
    BYTE iLayerType;
    BYTE bReserved;
    DWORD dwLayerMask;
    DWORD dwVisibleMask;
    DWORD dwDamageMask;
} PIXELFORMATDESCRIPTOR;

#define PFD_DOUBLEBUFFER 0x00000001u
#define PFD_DRAW_TO_WINDOW 0x00000004u
#define PFD_SUPPORT_OPENGL 0x00000020u
#define PFD_TYPE_RGBA 0
#define PFD_MAIN_PLANE 0

// Formats are numbered from 1; 0 means none fits (a descriptor that does
// not ask for an OpenGL RGBA window).
int ChoosePixelFormat(HDC dc, const PIXELFORMATDESCRIPTOR* descriptor);
BOOL SetPixelFormat(HDC dc, int format, const PIXELFORMATDESCRIPTOR* descriptor);
BOOL SwapBuffers(HDC dc);

// WGL.
HGLRC wglCreateContext(HDC dc);
BOOL wglMakeCurrent(HDC dc, HGLRC context);
BOOL wglDeleteContext(HGLRC context);
// Null without a current context, or when the function is unknown.
PROC wglGetProcAddress(LPCSTR name);
