// TempFiles.h over Win32: the console's Ctrl+C, Ctrl+Break and close
// events remove the file that is set (the handler runs on a thread of its
// own, so a lock stands for the held signals), and a later run removes
// what a process that is gone left.
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "PackFs.h"
#include "TempFiles.h"
#include <windows.h>

namespace {

CRITICAL_SECTION* Lock() {
    static CRITICAL_SECTION* s_pLock = [] {
        static CRITICAL_SECTION lock;
        InitializeCriticalSection(&lock);
        return &lock;
    }();
    return s_pLock;
}

std::string g_TempPath;  // what the handler removes; written only under the lock

BOOL WINAPI RemoveTempOnEvent(DWORD) {
    EnterCriticalSection(Lock());
    if (!g_TempPath.empty()) DeleteFileA(g_TempPath.c_str());
    g_TempPath.clear();
    LeaveCriticalSection(Lock());
    return FALSE;  // the next handler (the system's) ends the program
}

// The process id a name's tag gives, or 0 when the rest is no tag.
DWORD TaggedProcess(const char* rest) {
    const char kTag[] = "velvpack-";
    if (strncmp(rest, kTag, sizeof(kTag) - 1) != 0) return 0;
    char* end = nullptr;
    unsigned long pid = strtoul(rest + sizeof(kTag) - 1, &end, 10);
    return pid > 0 && pid <= 0xFFFFFFFFul && *end == '-' ? static_cast<DWORD>(pid) : 0;
}

bool ProcessGone(DWORD pid) {
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!process) return GetLastError() == ERROR_INVALID_PARAMETER;
    const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}

}  // namespace

std::string Velvpack_TempTag() { return "velvpack-" + std::to_string(GetCurrentProcessId()) + "-"; }

void Velvpack_RemoveStale(int folder, const std::string& prefix) {
    const std::string path = PACKFS_PathOf(folder);
    static std::set<std::string> s_Done;
    if (path.empty() || !s_Done.insert(path + '\n' + prefix).second) return;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((path + "\\" + prefix + "velvpack-*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return;
    const DWORD self = GetCurrentProcessId();
    do {
        if (strncmp(found.cFileName, prefix.c_str(), prefix.size()) != 0) continue;
        DWORD pid = TaggedProcess(found.cFileName + prefix.size());
        if (!pid || pid == self || !ProcessGone(pid)) continue;
        if (!(found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
            DeleteFileA((path + "\\" + found.cFileName).c_str());
    } while (FindNextFileA(find, &found));
    FindClose(find);
}

CTempGuard::CTempGuard() {
    Release();
    SetConsoleCtrlHandler(RemoveTempOnEvent, TRUE);
}

CTempGuard::~CTempGuard() {
    {
        CHold hold;
        if (!g_TempPath.empty()) DeleteFileA(g_TempPath.c_str());
        g_TempPath.clear();
    }
    SetConsoleCtrlHandler(RemoveTempOnEvent, FALSE);
}

void CTempGuard::Set(int folder, const std::string& name) {
    CHold hold;
    g_TempPath = folder == PACKFS_CWD ? name : PACKFS_PathOf(folder) + "\\" + name;
}

void CTempGuard::Release() {
    CHold hold;
    g_TempPath.clear();
}

CTempGuard::CHold::CHold() : m_Old() { EnterCriticalSection(Lock()); }

CTempGuard::CHold::~CHold() { LeaveCriticalSection(Lock()); }
