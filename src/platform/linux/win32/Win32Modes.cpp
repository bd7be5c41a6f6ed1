// Display modes as the program sees them: enumeration, changes and the
// screen metrics. A change is granted at 16, 24 or 32 bits for a size the
// display grants (Win32_GrantMode); the depth is reported as asked while
// rendering stays true-colour. What the display has is its provider's
// (Win32Display.cpp over SDL, the browser's WebDisplay.cpp).
#include <vector>

#include "platform/linux/win32/win32_window.h"

namespace {

// Layers two pieces of state over the desktop mode: a mode list a caller may supply in place of
// the display's own, and the one change now in effect. Queries read the change while it stands and
// the desktop mode otherwise, so the screen metrics follow a granted change at once. A change or
// reset that is carried out ends by visiting the windows, so that their full-screen state can
// follow.
bool g_hasModeList = false;
std::vector<PLAT_MODE> g_modeList;

bool g_inEffect = false;
PLAT_MODE g_mode = {};

PLAT_MODE Current() { return g_inEffect ? g_mode : Win32_DesktopMode(); }

void Fill(LPDEVMODEA record, const PLAT_MODE& mode) {
    record->dmFields = DM_BITSPERPEL | DM_PELSWIDTH | DM_PELSHEIGHT | DM_DISPLAYFREQUENCY;
    record->dmBitsPerPel = mode.bits;
    record->dmPelsWidth = mode.width;
    record->dmPelsHeight = mode.height;
    record->dmDisplayFrequency = mode.frequency;
}

}  // namespace

// Null goes back to the display's own modes; a list that is not null but has a count of 0 leaves
// nothing to enumerate.
void PLAT_SetModeList(const PLAT_MODE* modes, int count) {
    g_hasModeList = modes != nullptr;
    g_modeList.assign(modes, modes ? modes + count : modes);
}

BOOL EnumDisplaySettingsA(LPCSTR deviceName, DWORD modeIndex, LPDEVMODEA mode) {
    if (deviceName || !mode) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!Win32_InitVideo()) return FALSE;
    if (modeIndex == ENUM_CURRENT_SETTINGS) {
        Fill(mode, Current());
        return TRUE;
    }
    if (modeIndex == ENUM_REGISTRY_SETTINGS) {
        Fill(mode, Win32_DesktopMode());
        return TRUE;
    }
    std::vector<PLAT_MODE> modes = g_hasModeList ? g_modeList : Win32_DisplayModes();
    // Callers count up from 0 until this FALSE, which marks the end of the list.
    if (modeIndex >= modes.size()) return FALSE;
    Fill(mode, modes[modeIndex]);
    return TRUE;
}

LONG ChangeDisplaySettingsA(LPDEVMODEA mode, DWORD flags) {
    if (!Win32_InitVideo()) return DISP_CHANGE_FAILED;
    if (!mode) {
        g_inEffect = false;
        Win32_ForEachWindow(Win32_UpdateFullScreen);
        return DISP_CHANGE_SUCCESSFUL;
    }
    // Fields not flagged keep their current value: with 800x600 at 16 bits in effect, a record
    // flagging only 32 bits asks for 800x600 at 32.
    PLAT_MODE wanted = Current();
    if (mode->dmFields & DM_PELSWIDTH) wanted.width = mode->dmPelsWidth;
    if (mode->dmFields & DM_PELSHEIGHT) wanted.height = mode->dmPelsHeight;
    if (mode->dmFields & DM_BITSPERPEL) wanted.bits = mode->dmBitsPerPel;
    if (wanted.bits != 16 && wanted.bits != 24 && wanted.bits != 32) return DISP_CHANGE_BADMODE;
    if (!Win32_GrantMode(&wanted)) return DISP_CHANGE_BADMODE;
    // A test stops here, before any state or window is touched.
    if (flags & CDS_TEST) return DISP_CHANGE_SUCCESSFUL;
    g_inEffect = true;
    g_mode = wanted;
    Win32_ForEachWindow(Win32_UpdateFullScreen);
    return DISP_CHANGE_SUCCESSFUL;
}

bool Win32_ModeInEffect(DEVMODEA* mode) {
    if (g_inEffect && mode) Fill(mode, g_mode);
    return g_inEffect;
}

int Win32_DesktopBits() { return static_cast<int>(Win32_DesktopMode().bits); }

int GetSystemMetrics(int index) {
    if (!Win32_InitVideo()) return 0;
    if (index == SM_CXSCREEN) return static_cast<int>(Current().width);
    if (index == SM_CYSCREEN) return static_cast<int>(Current().height);
    return 0;
}
