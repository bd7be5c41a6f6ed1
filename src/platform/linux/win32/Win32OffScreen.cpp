// Off-screen mode and the swap hook: the state that the video, display,
// window, GL and message-box parts consult.
#include <atomic>

#include "platform/linux/win32/win32_window.h"

namespace {

bool g_bOffScreen = false;
int g_nWidth = 0;
int g_nHeight = 0;
std::atomic<PLAT_SWAPPROC> g_pfnSwap{nullptr};

}  // namespace

void PLAT_SetOffScreen(int width, int height) {
    g_bOffScreen = true;
    g_nWidth = width;
    g_nHeight = height;
}

bool Win32_OffScreen(int* width, int* height) {
    if (g_bOffScreen && width) *width = g_nWidth;
    if (g_bOffScreen && height) *height = g_nHeight;
    return g_bOffScreen;
}

void PLAT_SetSwapHook(PLAT_SWAPPROC hook) { g_pfnSwap = hook; }

void Win32_RunSwapHook(int width, int height) {
    if (PLAT_SWAPPROC hook = g_pfnSwap.load()) hook(width, height);
}
