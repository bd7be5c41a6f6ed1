// The program flow. Until the presentation exists it shows the window
// layer at work: an 800 x 600 full-screen window (or, where the display
// refuses that mode, a window if the user agrees) titled as the show, with
// its icon, clearing to a slowly changing colour that flashes on every key.
// Alt+Enter switches between full screen and a window, Escape quits.
#include <strings.h>

#include <cmath>

#include "CInput.h"
#include "COpenGLDevice.h"
#include "System.h"

namespace {

const char kTitle[] = "::Velvanor:: by Kendrava 2002";
const WORD kIconResource = 101;

COpenGLDevice* g_pDevice = nullptr;
CInput* g_pKeys = nullptr;
uint32_t g_dwFlashUntil = 0;

void OnKeyDown(void* data) {
    uint32_t key = *static_cast<uint32_t*>(data);
    SYS_DebugPrint("Key down: %u", key);
    g_dwFlashUntil = timeGetTime() + 120;
    if (key == DIK_ESCAPE) {
        delete g_pKeys;
        g_pKeys = nullptr;
        SYS_Quit();
    }
    if (key == DIK_RETURN && g_pKeys && (g_pKeys->m_pKeys[DIK_LMENU] || g_pKeys->m_pKeys[DIK_RMENU]))
        g_pDevice->ToggleFullScreen();
}

void OnDisplayMode(void* data) {
    auto* mode = static_cast<int32_t*>(data);
    SYS_DebugPrint("Display mode: %d x %d, %d colour bits, %d depth bits", mode[0], mode[1], mode[2], mode[3]);
    glViewport(0, 0, mode[0], mode[1]);
}

void OnFrame(uint32_t) {
    double t = timeGetTime() / 1000.0;
    if (timeGetTime() < g_dwFlashUntil)
        glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    else
        glClearColor(static_cast<float>(0.35 + 0.25 * std::sin(t)), 0.1f,
                     static_cast<float>(0.45 + 0.25 * std::cos(t * 0.7)), 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SwapBuffers(g_pDevice->m_hDC);
    g_pDevice->UpdateFPS();
}

}  // namespace

int main(int argc, char* argv[]) {
    bool debug = argc > 1 && strcasecmp(argv[1], "-Debug") == 0;
    SYS_Init(debug ? "Debug.log" : nullptr, true);
    SYS_DebugPrint("%s: Escape quits, Alt+Enter toggles full screen.", SDK_VERSION);
    SYS_AddResponder(OnDisplayMode, SYS_EV_DISPLAYMODE, 1);
    SYS_AddResponder(OnKeyDown, SYS_EV_KEYDOWN, 1);
    g_pDevice = new COpenGLDevice;
    SYS_ASSERT(g_pDevice != nullptr);
    g_pDevice->m_nStencilBits = 0;
    g_pDevice->m_pszName = kTitle;
    if (!g_pDevice->SetFullScreen(800, 600, 32, 16, nullptr)) SYS_Error("Failed to init opengl window");
    g_pDevice->m_pWnd->SetIcon(kIconResource);
    g_pKeys = new CInput;
    g_pKeys->CreateFromApp(g_pDevice->m_pWnd);
    SYS_AddTimer(OnFrame, 0);
    SYS_Run();
}
