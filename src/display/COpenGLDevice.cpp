/*
 * Opens one window with an OpenGL context, either windowed or full screen, and switches between
 * the two. Both setters share a path: an existing window has its GL state released and is
 * restyled, a missing one is created, then InitGL chooses a pixel format, makes the context
 * current and reads what the driver offers. SetReady comes last, storing the size and announcing
 * it. Until then the activation and window message handlers ignore what they get, because m_bReady
 * is 0. Static responders reach the object through a global pointer, and the shutdown responder
 * deletes it.
 */
#include "display/COpenGLDevice.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "system/CNodeList.h"
#include "system/System.h"

// Set by the constructor, so it names the device constructed last. The static responders get no
// object of their own and depend on it.
COpenGLDevice* g_pOpenGLDevice = nullptr;

// Null until InitGL has a current context, and looked up again for each new context. An entry
// stays null where the driver lacks the function, so test m_bMultitexture before calling through
// these.
PFNGLMULTITEXCOORD1FARBPROC g_pfnMultiTexCoord1fARB = nullptr;
PFNGLMULTITEXCOORD2FARBPROC g_pfnMultiTexCoord2fARB = nullptr;
PFNGLMULTITEXCOORD3FARBPROC g_pfnMultiTexCoord3fARB = nullptr;
PFNGLMULTITEXCOORD4FARBPROC g_pfnMultiTexCoord4fARB = nullptr;
PFNGLACTIVETEXTUREARBPROC g_pfnActiveTextureARB = nullptr;
PFNGLCLIENTACTIVETEXTUREARBPROC g_pfnClientActiveTextureARB = nullptr;

namespace {

// The two Create styles go to CreateWindowExA for a new window; the other two are set with
// SetWindowLongA on a window that already exists. WS_EX_TOPMOST is only in the latter pair.
const DWORD kWindowedExStyle = WS_EX_APPWINDOW | WS_EX_WINDOWEDGE | WS_EX_TOPMOST;
const DWORD kWindowedCreateExStyle = WS_EX_APPWINDOW | WS_EX_WINDOWEDGE;
const DWORD kFullScreenExStyle = WS_EX_APPWINDOW | WS_EX_TOPMOST;
const DWORD kFullScreenCreateExStyle = WS_EX_APPWINDOW;
// Entries by which the mode list grows, not bytes.
const uint32_t kModeBlock = 256;

const char kRefusal[] =
    "The Requested Fullscreen Mode Is Not Supported By\nYour Video Card. Use Windowed Mode Instead?";

// The colour depth that ToggleFullScreen goes back to.
int g_nLastFullScreenBits = 0;

// Asks for size and depth only. dmFields names the members that count, so the refresh rate is left
// to the system.
void FillMode(DEVMODEA* mode, int width, int height, int bits) {
    memset(mode, 0, sizeof(*mode));
    mode->dmSize = sizeof(DEVMODEA);
    mode->dmBitsPerPel = static_cast<DWORD>(bits);
    mode->dmPelsWidth = static_cast<DWORD>(width);
    mode->dmPelsHeight = static_cast<DWORD>(height);
    mode->dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT;
}

// Through the generic function type, as entry points of every signature are.
template <typename T>
T GetEntryPoint(const char* name) {
    // wglGetProcAddress needs a current context and gives null for an unknown name, so this must
    // run after wglMakeCurrent.
    return reinterpret_cast<T>(reinterpret_cast<void (*)()>(wglGetProcAddress(name)));
}

}  // namespace

COpenGLDevice::COpenGLDevice()
    : m_nMaxLights(0),
      m_nMaxTextureSize(0),
      m_bClipVolumeHint(0),
      m_bTexEnvAdd(0),
      m_bTexEnvCombine(0),
      m_bTexEnvCombine4(0),
      m_bMultitexture(0),
      m_fFPS(0.0f),
      m_dwFPSTime(0),
      m_dwFrames(0),
      m_pszName("COpenGLDevice"),
      m_pWnd(nullptr),
      m_bModesEnumerated(0),
      m_nModes(0),
      m_pModes(nullptr),
      m_hDC(nullptr),
      m_hRC(nullptr),
      m_bFullScreen(0),
      m_nWidth(0),
      m_nHeight(0),
      m_nBits(0),
      m_nDepthBits(0),
      m_nStencilBits(0),
      m_bReady(0),
      m_ppExtensions(nullptr),
      m_pszExtensions(nullptr),
      m_nExtensions(0),
      m_bRestylePending(0),
      m_pfnModeFilter(nullptr) {
    g_pOpenGLDevice = this;
    // The responders are static functions, so a second device would add them again; the test keeps
    // each registered once.
    if (!SYS_IsResponder(OnDeviceShutdown)) SYS_AddResponder(OnDeviceShutdown, SYS_EV_SHUTDOWN, 3);
    if (!SYS_IsResponder(OnDeviceActivate)) SYS_AddResponder(OnDeviceActivate, SYS_EV_ACTIVATE, 3);
    if (!SYS_IsResponder(OnDeviceWinMessage)) SYS_AddResponder(OnDeviceWinMessage, SYS_EV_WINMESSAGE, 0);
}

// The responders reach the device through the global pointer, which must
// not outlive it.
COpenGLDevice::~COpenGLDevice() {
    // Does nothing more if OnDeviceShutdown has already called Destroy, since that leaves the
    // pointers null.
    Destroy();
    if (g_pOpenGLDevice == this) g_pOpenGLDevice = nullptr;
}

// A CWnd can exist without a system window: CreateWindowObject makes the object first, and the
// setters fill m_hWnd later.
bool COpenGLDevice::HasWindow() const { return m_pWnd && m_pWnd->m_hWnd; }

// Makes the CWnd and registers the window class, but opens no window. Callers run it only while
// m_pWnd is null, because registering the same class name twice fails; Destroy unregisters it.
bool COpenGLDevice::CreateWindowObject() {
    m_pWnd = new (std::nothrow) CWnd;
    SYS_ASSERT(m_pWnd != nullptr);
    m_pWnd->m_pszClassName = SYS_StrDup(m_pszName);
    m_pWnd->m_hInstance = g_hInstance;
    m_pWnd->m_bMenu = 0;
    WNDCLASSEXA windowClass = {};
    windowClass.cbSize = sizeof(WNDCLASSEXA);
    // CS_OWNDC gives the window one device context for its whole life, which suits a GL context
    // bound to that DC.
    windowClass.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = SYS_WindowProc;
    windowClass.hInstance = g_hInstance;
    windowClass.hIcon = LoadIconA(nullptr, IDI_WINLOGO);
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    windowClass.lpszClassName = m_pszName;
    return RegisterClassExA(&windowClass) != 0;
}

// The last step of both setters. The members and m_bReady are set before the event goes out, so a
// receiver that asks the device sees the new mode. The event carries width, height, colour bits
// and depth bits, in that order, in an array on this stack frame.
void COpenGLDevice::SetReady(int width, int height, int bits, int depthBits) {
    m_nWidth = width;
    m_nHeight = height;
    m_nBits = bits;
    m_nDepthBits = depthBits;
    m_bReady = 1;
    int32_t mode[4] = {m_nWidth, m_nHeight, m_nBits, m_nDepthBits};
    SYS_SendEvent(SYS_EV_DISPLAYMODE, mode);
}

// Returns 1 on success and 0 on failure. If the display refuses the mode, the user may choose a
// window of the same size instead, and the result is then that of SetWindowed.
int COpenGLDevice::SetFullScreen(int width, int height, int bits, int depthBits, GLPIXELFORMATHOOK hook) {
    if (!m_bModesEnumerated) EnumModes();
    SYS_Log("COpenGLDevice::SetFullScreen( %d, %d, %d, %d )", width, height, bits, depthBits);
    bool hadWindow = HasWindow();
    if (hadWindow) {
        // Comes before the resizing: it clears m_bReady, so OnWinMessage stops holding the window
        // to the old size, and it leaves the old full-screen mode if there was one.
        ReleaseGL();
        m_pWnd->SetStyle(GL_FULLSCREEN_STYLE);
        SetWindowLongA(m_pWnd->m_hWnd, GWL_EXSTYLE, kFullScreenExStyle);
        m_pWnd->SetClientSize(width, height);
        m_pWnd->SetPosition(0, 0);
    } else if (!m_pWnd && !CreateWindowObject()) {
        return 0;
    }
    DEVMODEA mode;
    FillMode(&mode, width, height, bits);
    // CDS_FULLSCREEN makes the change temporary; ChangeDisplaySettingsA(nullptr, 0) in ReleaseGL
    // later returns to the desktop's stored mode.
    if (ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN) != DISP_CHANGE_SUCCESSFUL) {
        if (MessageBoxA(nullptr, kRefusal, m_pszName, MB_YESNO | MB_ICONWARNING) == IDYES)
            return SetWindowed(width, height, depthBits, 0, hook);
        return 0;
    }
    if (!hadWindow) {
        m_pWnd->m_hWnd = CreateWindowExA(kFullScreenCreateExStyle, m_pszName, m_pszName,
                                         WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0, width, height, nullptr,
                                         nullptr, m_pWnd->m_hInstance, nullptr);
        if (!m_pWnd->m_hWnd) return 0;
    }
    if (!InitGL(bits, depthBits, hook)) return 0;
    ShowWindow(m_pWnd->m_hWnd, SW_SHOW);
    SetForegroundWindow(m_pWnd->m_hWnd);
    SetFocus(m_pWnd->m_hWnd);
    // ShowCursor keeps a count, so each hide needs its show. With m_bFullScreen set, ReleaseGL
    // gives the cursor back and restores the desktop mode.
    ShowCursor(FALSE);
    m_bFullScreen = 1;
    SetReady(width, height, bits, depthBits);
    return 1;
}

// Takes no colour depth, since a window shares the desktop's. It also serves as the fallback of
// SetFullScreen, which may already have made the CWnd without a system window; that object is then
// used as it is.
int COpenGLDevice::SetWindowed(int width, int height, int depthBits, DWORD style, GLPIXELFORMATHOOK hook) {
    SYS_Log("COpenGLDevice::SetWindowed( %d, %d, %d )", width, height, depthBits);
    if (!m_bModesEnumerated) EnumModes();
    bool hadWindow = HasWindow();
    if (hadWindow) {
        ReleaseGL();
        m_pWnd->SetStyle(GL_WINDOWED_STYLE | style);
        SetWindowLongA(m_pWnd->m_hWnd, GWL_EXSTYLE, kWindowedExStyle);
        m_pWnd->SetClientSize(width, height);
        m_pWnd->Center();
    }
    m_bFullScreen = 0;
    if (!hadWindow) {
        if (!m_pWnd && !CreateWindowObject()) return 0;
        // The size asked for is that of the client area, so the rectangle is widened by the
        // borders and the title.
        RECT rect = {0, 0, width, height};
        AdjustWindowRectEx(&rect, style | WS_VISIBLE | WS_OVERLAPPEDWINDOW, FALSE, kWindowedCreateExStyle);
        // Centres the outer rectangle. With a 1024 pixel wide screen, a 640 pixel client and 4
        // pixel borders, left is -4 and right is 644, so x is (1024 - 4 - 644) / 2 = 188.
        int x = (GetSystemMetrics(SM_CXSCREEN) + rect.left - rect.right) >> 1;
        int y = (GetSystemMetrics(SM_CYSCREEN) + rect.top - rect.bottom) >> 1;
        m_pWnd->m_hWnd = CreateWindowExA(kWindowedCreateExStyle, m_pszName, m_pszName, GL_WINDOWED_STYLE | style, x, y,
                                         rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr,
                                         m_pWnd->m_hInstance, nullptr);
        if (!m_pWnd->m_hWnd) return 0;
    }
    // This DC is taken only to read the desktop's colour depth; InitGL takes its own.
    m_hDC = GetDC(m_pWnd->m_hWnd);
    if (!m_hDC) return 0;
    int bits = GetDeviceCaps(m_hDC, BITSPIXEL);
    ReleaseDC(m_pWnd->m_hWnd, m_hDC);
    if (!InitGL(bits, depthBits, hook)) return 0;
    m_pWnd->Center();
    ShowWindow(m_pWnd->m_hWnd, SW_SHOW);
    SetForegroundWindow(m_pWnd->m_hWnd);
    SetFocus(m_pWnd->m_hWnd);
    SetReady(width, height, bits, depthBits);
    return 1;
}

// The order is fixed by WGL: the DC needs its pixel format before a context can be made, and the
// context must be current before the extension string, the limits or the entry points can be read.
// A failure returns 0 and leaves what was acquired in m_hDC and m_hRC, where ReleaseGL finds it.
int COpenGLDevice::InitGL(int bits, int depthBits, GLPIXELFORMATHOOK hook) {
    m_hDC = GetDC(m_pWnd->m_hWnd);
    if (!m_hDC) return 0;
    PIXELFORMATDESCRIPTOR descriptor = {};
    descriptor.nSize = sizeof(PIXELFORMATDESCRIPTOR);
    descriptor.nVersion = 1;
    descriptor.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
    descriptor.iPixelType = PFD_TYPE_RGBA;
    descriptor.cColorBits = static_cast<BYTE>(bits);
    descriptor.cDepthBits = static_cast<BYTE>(depthBits);
    descriptor.cStencilBits = static_cast<BYTE>(m_nStencilBits & 0xFF);
    descriptor.iLayerType = PFD_MAIN_PLANE;
    // Called after the descriptor is filled in and before a format is chosen, so the hook can
    // override any of the fields.
    if (hook) hook(&descriptor);
    int format = ChoosePixelFormat(m_hDC, &descriptor);
    if (!format) return 0;
    if (!SetPixelFormat(m_hDC, format, &descriptor)) return 0;
    m_hRC = wglCreateContext(m_hDC);
    if (!m_hRC) return 0;
    if (!wglMakeCurrent(m_hDC, m_hRC)) return 0;
    ReadExtensions();
    glGetIntegerv(GL_MAX_LIGHTS, &m_nMaxLights);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &m_nMaxTextureSize);
    m_bClipVolumeHint = IsExtensionSupported("GL_EXT_clip_volume_hint");
    m_bTexEnvAdd = IsExtensionSupported("GL_EXT_texture_env_add");
    m_bTexEnvCombine = IsExtensionSupported("GL_EXT_texture_env_combine");
    m_bTexEnvCombine4 = IsExtensionSupported("GL_NV_texture_env_combine4");
    m_bMultitexture = IsExtensionSupported("GL_ARB_multitexture");
    g_pfnMultiTexCoord1fARB = GetEntryPoint<PFNGLMULTITEXCOORD1FARBPROC>("glMultiTexCoord1fARB");
    g_pfnMultiTexCoord2fARB = GetEntryPoint<PFNGLMULTITEXCOORD2FARBPROC>("glMultiTexCoord2fARB");
    g_pfnMultiTexCoord3fARB = GetEntryPoint<PFNGLMULTITEXCOORD3FARBPROC>("glMultiTexCoord3fARB");
    g_pfnMultiTexCoord4fARB = GetEntryPoint<PFNGLMULTITEXCOORD4FARBPROC>("glMultiTexCoord4fARB");
    g_pfnActiveTextureARB = GetEntryPoint<PFNGLACTIVETEXTUREARBPROC>("glActiveTextureARB");
    g_pfnClientActiveTextureARB = GetEntryPoint<PFNGLCLIENTACTIVETEXTUREARBPROC>("glClientActiveTextureARB");
    // A name in the extension list is not enough: the flag is kept only if these four entry points
    // were found too.
    if (!g_pfnMultiTexCoord1fARB || !g_pfnMultiTexCoord2fARB || !g_pfnActiveTextureARB || !g_pfnClientActiveTextureARB)
        m_bMultitexture = 0;
    SYS_Log("GL_MAX_LIGHTS      : %d", m_nMaxLights);
    SYS_Log("GL_MAX_TEXTURE_SIZE: %d", m_nMaxTextureSize);
    for (uint32_t i = 0; i < m_nExtensions; i++) SYS_Log("%s", m_ppExtensions[i]);
    return 1;
}

// Without a context the driver gives no string: the list is then empty.
void COpenGLDevice::ReadExtensions() {
    // Runs again for every new context, so the previous context's list goes first.
    free(m_pszExtensions);
    free(m_ppExtensions);
    m_pszExtensions = nullptr;
    m_ppExtensions = nullptr;
    m_nExtensions = 0;
    const char* source = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
    if (!source) source = "";
    size_t length = strlen(source);
    m_pszExtensions = static_cast<char*>(malloc(length + 1));
    SYS_ASSERT(m_pszExtensions != nullptr);
    memcpy(m_pszExtensions, source, length + 1);
    CNodeList names;
    uint32_t count = 0;
    char* rest = nullptr;
    // strtok_r cuts the copy in place, and the names are pointers into it. So m_pszExtensions must
    // live as long as m_ppExtensions, and the two are freed together.
    for (char* name = strtok_r(m_pszExtensions, " ", &rest); name; name = strtok_r(nullptr, " ", &rest)) {
        names.Add(name);
        count++;
    }
    if (count == 0) return;
    m_ppExtensions = static_cast<char**>(malloc(count * sizeof(char*)));
    SYS_ASSERT(m_ppExtensions != nullptr);
    uint32_t index = 0;
    for (SYS_NODE* node = names.GetFirst(); node; node = node->pNext)
        m_ppExtensions[index++] = static_cast<char*>(node->pData);
    m_nExtensions = count;
}

// Compares whole names, so "GL_EXT_texture" is not found merely because "GL_EXT_texture_env_add"
// is listed.
int COpenGLDevice::IsExtensionSupported(const char* name) {
    if (!m_nExtensions || !name) return 0;
    for (uint32_t i = 0; i < m_nExtensions; i++)
        if (strcmp(m_ppExtensions[i], name) == 0) return 1;
    return 0;
}

// Builds the list of distinct modes, dropping those for which the filter returns a negative value.
// The setters run it once; Destroy clears the flag so that it can run again.
void COpenGLDevice::EnumModes() {
    m_nModes = 0;
    free(m_pModes);
    m_pModes = static_cast<GLMODE*>(calloc(kModeBlock, sizeof(GLMODE)));
    SYS_ASSERT(m_pModes != nullptr);
    for (DWORD index = 0;; index++) {
        DEVMODEA mode = {};
        mode.dmSize = sizeof(DEVMODEA);
        if (!EnumDisplaySettingsA(nullptr, index, &mode)) break;
        // The system lists a mode once for each refresh rate, but only size and depth are kept
        // here, so repeats are skipped.
        bool known = false;
        for (uint32_t i = 0; i < m_nModes && !known; i++)
            known = m_pModes[i].dwWidth == mode.dmPelsWidth && m_pModes[i].dwHeight == mode.dmPelsHeight &&
                    m_pModes[i].dwBits == mode.dmBitsPerPel;
        if (known) continue;
        if (m_pfnModeFilter && m_pfnModeFilter(&mode) < 0) continue;
        // The first block is already allocated, hence the test for 0. With 256 modes stored the
        // list is full and grows to 512 before entry 256 is written.
        if (m_nModes > 0 && m_nModes % kModeBlock == 0) {
            auto* grown = static_cast<GLMODE*>(realloc(m_pModes, (m_nModes + kModeBlock) * sizeof(GLMODE)));
            SYS_ASSERT(grown != nullptr);
            m_pModes = grown;
        }
        m_pModes[m_nModes++] = GLMODE{mode.dmPelsWidth, mode.dmPelsHeight, mode.dmBitsPerPel};
    }
    m_bModesEnumerated = 1;
}

// Undoes InitGL and the full-screen mode but keeps the window, so that the setters can use it
// again. It zeroes the size and colour depth, so a caller that still needs them must have copied
// them first.
void COpenGLDevice::ReleaseGL() {
    if (m_bFullScreen) {
        ChangeDisplaySettingsA(nullptr, 0);
        ShowCursor(TRUE);
    }
    if (m_hRC) {
        // The context is detached from the thread before it is deleted, and deleted before its DC
        // is released.
        wglMakeCurrent(nullptr, nullptr);
        wglDeleteContext(m_hRC);
        m_hRC = nullptr;
    }
    if (!m_pWnd) return;
    if (m_hDC) {
        ReleaseDC(m_pWnd->m_hWnd, m_hDC);
        m_hDC = nullptr;
    }
    m_bFullScreen = 0;
    m_nWidth = 0;
    m_nHeight = 0;
    m_nBits = 0;
    m_bReady = 0;
}

// Can be called repeatedly, as everything freed is set to null. GL goes before the window that
// owns its DC, and the window before its class, which can't be unregistered while a window uses
// it.
void COpenGLDevice::Destroy() {
    if (m_pWnd) ReleaseGL();
    free(m_pModes);
    free(m_pszExtensions);
    free(m_ppExtensions);
    m_pModes = nullptr;
    m_pszExtensions = nullptr;
    m_ppExtensions = nullptr;
    m_nModes = 0;
    m_nExtensions = 0;
    m_bModesEnumerated = 0;
    if (!m_pWnd) return;
    ShowWindow(m_pWnd->m_hWnd, SW_HIDE);
    DestroyWindow(m_pWnd->m_hWnd);
    UnregisterClassA(m_pszName, m_pWnd->m_hInstance);
    delete m_pWnd;
    m_pWnd = nullptr;
}

// The members are passed by value, so the setters keep the old size although ReleaseGL zeroes it
// on the way.
void COpenGLDevice::ToggleFullScreen() {
    if (m_bFullScreen) {
        g_nLastFullScreenBits = m_nBits;
        SetWindowed(m_nWidth, m_nHeight, m_nDepthBits, 0, nullptr);
        return;
    }
    // In a window m_nBits is the desktop's depth. After a 16-bit full screen on a 32-bit desktop,
    // this goes back to 16; if full screen was never left through here, the present depth is used.
    int bits = g_nLastFullScreenBits ? g_nLastFullScreenBits : m_nBits;
    SetFullScreen(m_nWidth, m_nHeight, bits, m_nDepthBits, nullptr);
}

// Call once a frame. The rate is renewed when more than 1000 ms have passed and repeated in
// between: 120 frames in 1500 ms give 80.
float COpenGLDevice::UpdateFPS() {
    uint32_t now = timeGetTime();
    // Unsigned subtraction stays right when the millisecond counter wraps past zero.
    uint32_t elapsed = now - m_dwFPSTime;
    if (elapsed > 1000) {
        m_fFPS = static_cast<float>(m_dwFrames * 1000.0 / elapsed);
        m_dwFPSTime = now;
        m_dwFrames = 0;
    }
    float result = m_fFPS;
    m_dwFrames++;
    return result;
}

// Leaving: the desktop mode comes back and the window is minimized.
// Coming back to full screen: the mode is set again; the window keeps the
// windowed style until it is restored (OnWinMessage).
void COpenGLDevice::OnActiveChange(int active) {
    if (!m_bReady) return;
    if (!active) {
        if (m_bFullScreen) ChangeDisplaySettingsA(nullptr, 0);
        ShowWindow(m_pWnd->m_hWnd, SW_MINIMIZE);
        return;
    }
    if (!m_bFullScreen) return;
    m_pWnd->SetStyle(GL_WINDOWED_STYLE);
    SetWindowLongA(m_pWnd->m_hWnd, GWL_EXSTYLE, kWindowedExStyle);
    DEVMODEA mode;
    FillMode(&mode, m_nWidth, m_nHeight, m_nBits);
    if (ChangeDisplaySettingsA(&mode, CDS_FULLSCREEN) != DISP_CHANGE_SUCCESSFUL)
        SYS_Error("COpenGLDevice::OnActiveChange(): Can't restore window!");
    m_bRestylePending = 1;
}

void COpenGLDevice::OnWinMessage(SYS_WINMSG* message) {
    if (!m_bReady) return;
    if (message->dwMessage == WM_SIZE && message->lParam == SIZE_RESTORED) {
        if (!m_bFullScreen || !m_bRestylePending) return;
        m_pWnd->SetStyle(GL_FULLSCREEN_STYLE);
        SetWindowLongA(m_pWnd->m_hWnd, GWL_EXSTYLE, kFullScreenExStyle);
        m_pWnd->SetClientSize(m_nWidth, m_nHeight);
        m_pWnd->SetPosition(0, 0);
        m_bRestylePending = 0;
        return;
    }
    // The smallest and the largest size are made the same, so the user can't resize the window.
    // The current style is read because the borders differ between the windowed and the
    // full-screen style.
    if (message->dwMessage == WM_GETMINMAXINFO) {
        RECT rect = {0, 0, m_nWidth, m_nHeight};
        AdjustWindowRect(&rect, static_cast<DWORD>(GetWindowLongA(m_pWnd->m_hWnd, GWL_STYLE)), FALSE);
        auto* info = reinterpret_cast<MINMAXINFO*>(message->lParam);
        info->ptMinTrackSize = {rect.right - rect.left, rect.bottom - rect.top};
        info->ptMaxTrackSize = info->ptMinTrackSize;
    }
}

void COpenGLDevice::OnDeviceShutdown(void*) {
    if (!g_pOpenGLDevice) return;
    g_pOpenGLDevice->Destroy();
    delete g_pOpenGLDevice;
    g_pOpenGLDevice = nullptr;
}

void COpenGLDevice::OnDeviceActivate(void* data) {
    // The event's data points to an int, nonzero when the program becomes active.
    if (g_pOpenGLDevice) g_pOpenGLDevice->OnActiveChange(*static_cast<int*>(data));
}

void COpenGLDevice::OnDeviceWinMessage(void* data) {
    if (g_pOpenGLDevice) g_pOpenGLDevice->OnWinMessage(static_cast<SYS_WINMSG*>(data));
}
