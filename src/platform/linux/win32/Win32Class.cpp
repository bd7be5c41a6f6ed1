// Window classes, icons, cursors, stock objects and the program's icon
// resources.
#include <SDL.h>
#include <strings.h>

#include <map>
#include <string>
#include <vector>

#include "platform/linux/win32/win32_window.h"

namespace {

// Keeps two tables: window classes by name, and pictures whose position yields the handle callers
// hold. Loading an icon or cursor finds or appends a picture. A class stores only the handle,
// which Win32_ApplyIcon turns back into pixels for the SDL window. Resources must be added before
// LoadIconA can find them, and a class registered before its icon can be changed.
struct WindowClass {
    std::string name;
    WNDPROC procedure;
    HICON icon;
};

// Names are compared without regard to case, as Windows does.
struct NoCase {
    bool operator()(const std::string& a, const std::string& b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
};
std::map<std::string, WindowClass, NoCase> g_classes;
ATOM g_nextAtom = 0xC000;

// Icons and cursors are small numbers, as on Windows, so that they fit the
// 32-bit value of SetClassLongA. A system icon or cursor has no picture.
struct Picture {
    WORD id;
    bool system;
    int width;
    int height;
    const uint32_t* pixels;
};
// Index 0 becomes 0x10000, so a picture's handle is never null.
const uintptr_t kPictureBase = 0x10000;
// Handles are indexes into this vector, so entries must not be removed or reordered.
std::vector<Picture> g_pictures;

// Filled by programs before main, so made on first use.
std::vector<PLAT_ICONRESOURCE>& Resources() {
    static std::vector<PLAT_ICONRESOURCE> resources;
    return resources;
}

HICON PictureHandle(size_t index) { return reinterpret_cast<HICON>(kPictureBase + index); }

// Null and unknown handles give nullptr. The result points into the vector, so it is good only
// until SharedPicture appends again.
const Picture* FindPicture(HICON handle) {
    uintptr_t value = reinterpret_cast<uintptr_t>(handle);
    if (value < kPictureBase || value - kPictureBase >= g_pictures.size()) return nullptr;
    return &g_pictures[value - kPictureBase];
}

// The id and the system flag are the key: loading the same icon twice gives one handle, and the
// first size and pixels stay.
HICON SharedPicture(WORD id, bool system, int width, int height, const uint32_t* pixels) {
    for (size_t i = 0; i < g_pictures.size(); i++)
        if (g_pictures[i].id == id && g_pictures[i].system == system) return PictureHandle(i);
    g_pictures.push_back({id, system, width, height, pixels});
    return PictureHandle(g_pictures.size() - 1);
}

bool IsIntResource(LPCSTR name) { return reinterpret_cast<uintptr_t>(name) < 0x10000; }

// Keeps the low 16 bits, which means something only where IsIntResource holds.
WORD ResourceId(LPCSTR name) { return static_cast<WORD>(reinterpret_cast<uintptr_t>(name)); }

// The stock objects are fixed addresses that nothing dereferences.
char g_blackBrush;

}  // namespace

void PLAT_AddIconResources(const PLAT_ICONRESOURCE* table, int count) {
    // The entry is copied but its pixels are not: they must stay in place while an icon made from
    // them can be applied.
    for (int i = 0; i < count; i++) Resources().push_back(table[i]);
}

ATOM RegisterClassExA(const WNDCLASSEXA* windowClass) {
    if (!windowClass || windowClass->cbSize != sizeof(WNDCLASSEXA) || !windowClass->lpfnWndProc ||
        !windowClass->lpszClassName || IsIntResource(windowClass->lpszClassName)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string name = windowClass->lpszClassName;
    if (g_classes.count(name)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    g_classes[name] = {name, windowClass->lpfnWndProc, windowClass->hIcon};
    return g_nextAtom++;
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE) {
    auto it = className ? g_classes.find(className) : g_classes.end();
    if (it == g_classes.end()) {
        SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
        return FALSE;
    }
    // Windows find their class by name whenever an icon is applied, so a class with windows has to
    // stay.
    bool inUse = false;
    Win32_ForEachWindow(
        [&](Win32Window* window) { inUse = inUse || strcasecmp(window->className.c_str(), className) == 0; });
    if (inUse) {
        SetLastError(ERROR_CLASS_HAS_WINDOWS);
        return FALSE;
    }
    g_classes.erase(it);
    return TRUE;
}

// The outputs are written only on success, and the name comes back as it was registered, whatever
// case was asked for.
bool Win32_FindClass(const char* className, WNDPROC* procedure, std::string* name) {
    auto it = className ? g_classes.find(className) : g_classes.end();
    if (it == g_classes.end()) return false;
    *procedure = it->second.procedure;
    *name = it->second.name;
    return true;
}

void Win32_ApplyIcon(Win32Window* window) {
    auto it = g_classes.find(window->className);
    if (it == g_classes.end() || !window->sdl) return;
    const Picture* picture = FindPicture(it->second.icon);
    if (!picture || !picture->pixels) return;
    // The surface borrows the pixels, with rows of width * 4 bytes, so 32 pixels take 128. SDL
    // copies the icon, so the surface can be freed at once.
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint32_t*>(picture->pixels), picture->width, picture->height, 32,
                                           picture->width * 4, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return;
    SDL_SetWindowIcon(window->sdl, surface);
    SDL_FreeSurface(surface);
}

DWORD SetClassLongA(HWND handle, int index, LONG value) {
    Win32Window* window = Win32_FindWindow(handle);
    if (!window) return 0;
    auto it = g_classes.find(window->className);
    if (index != GCL_HICON || it == g_classes.end()) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    auto previous = static_cast<DWORD>(reinterpret_cast<uintptr_t>(it->second.icon));
    // Going through DWORD avoids sign extension: -1 becomes 0xFFFFFFFF, not a 64-bit value of all
    // ones. The class is updated first because Win32_ApplyIcon reads the icon from it.
    it->second.icon = reinterpret_cast<HICON>(static_cast<uintptr_t>(static_cast<DWORD>(value)));
    Win32_ForEachWindow([&](Win32Window* other) {
        if (strcasecmp(other->className.c_str(), window->className.c_str()) == 0) Win32_ApplyIcon(other);
    });
    // A previous value of 0 can mean the class had no icon, so the cleared error tells that from a
    // failure.
    SetLastError(ERROR_SUCCESS);
    return previous;
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
    if (!instance) {
        WORD id = ResourceId(name);
        if (IsIntResource(name) && id >= 32512 && id <= 32518) return SharedPicture(id, true, 0, 0, nullptr);
        SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return nullptr;
    }
    if (instance != GetModuleHandleA(nullptr)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    // The first usable entry with the id wins; one without pixels or with an empty size is passed
    // over.
    if (IsIntResource(name))
        for (const PLAT_ICONRESOURCE& resource : Resources())
            if (resource.id == ResourceId(name) && resource.pixels && resource.width > 0 && resource.height > 0)
                return SharedPicture(resource.id, false, resource.width, resource.height, resource.pixels);
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
}

HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
    // The name is compared as a pointer and never read as text.
    if (!instance && name == IDC_ARROW) return SharedPicture(ResourceId(name), true, 0, 0, nullptr);
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
}

HGDIOBJ GetStockObject(int object) { return object == BLACK_BRUSH ? &g_blackBrush : nullptr; }
