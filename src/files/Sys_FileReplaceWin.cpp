// The file operations of Sys_FileReplace.h over Win32. Files are replaced
// with MoveFileExA, as rename() does not replace an existing file here, and
// told apart by volume and file index, as the C library's st_ino is 0.
// A file is replaced only once its writer closed it, which Windows wants.
#include <fcntl.h>
#include <io.h>

#include <cstring>

#include "files/Sys_FileReplace.h"
#include "platform/win32/windows.h"

namespace {

HANDLE HandleOf(FILE* file) { return reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))); }

// The writer's lock is on one byte far past any data, so that it keeps
// writers apart without holding up reads and writes, as an advisory lock.
constexpr DWORD kLockLow = 0xFFFFFFFFu;
constexpr DWORD kLockHigh = 0x7FFFFFFFu;

bool Lock(FILE* file, DWORD flags) {
    OVERLAPPED at = {};
    at.Offset = kLockLow;
    at.OffsetHigh = kLockHigh;
    return LockFileEx(HandleOf(file), flags, 0, 1, 0, &at) != 0;
}

// A stream over a file opened with every kind of sharing; null when it
// could not be opened, with the system's last error.
FILE* OpenStream(const char* name, DWORD access, DWORD disposition, const char* mode) {
    HANDLE handle = CreateFileA(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return nullptr;
    const int flags = ((access & GENERIC_WRITE) ? _O_RDWR : _O_RDONLY) | _O_BINARY;
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), flags);
    FILE* file = fd >= 0 ? _fdopen(fd, mode) : nullptr;
    if (!file) {
        if (fd >= 0)
            _close(fd);
        else
            CloseHandle(handle);
        if (disposition == CREATE_NEW) DeleteFileA(name);
    }
    return file;
}

}  // namespace

bool SYSFILE_ReplaceTarget(const char* path, char* target, size_t size) {
    return static_cast<size_t>(snprintf(target, size, "%s", path)) < size;
}

bool SYSFILE_KeepMode(FILE*, const char*) { return true; }

bool SYSFILE_Sync(FILE* file) { return fflush(file) == 0 && FlushFileBuffers(HandleOf(file)) != 0; }

bool SYSFILE_Replace(const char* from, const char* to, FILE** target) {
    if (*target) fclose(*target);
    *target = nullptr;
    if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
    *target = SYSFILE_OpenShared(to, "r+b");
    if (*target) SYSFILE_TryLock(*target);
    return false;
}

FILE* SYSFILE_OpenShared(const char* name, const char* mode) {
    if (strcmp(mode, "rb") == 0) return OpenStream(name, GENERIC_READ, OPEN_EXISTING, "rb");
    if (strcmp(mode, "r+b") == 0) return OpenStream(name, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, "r+b");
    if (strcmp(mode, "w+bx") == 0) return OpenStream(name, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, "w+b");
    return fopen(name, mode);
}

FILE* SYSFILE_CreateExclusive(const char* name, bool* exists) {
    FILE* file = OpenStream(name, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, "w+b");
    const DWORD error = GetLastError();
    *exists = !file && (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS);
    return file;
}

FILE* SYSFILE_OpenOwnFile(const char* name) {
    DWORD attributes = GetFileAttributesA(name);
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
        return nullptr;
    return OpenStream(name, GENERIC_READ, OPEN_EXISTING, "rb");
}

bool SYSFILE_TryLock(FILE* file) { return Lock(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY); }

void SYSFILE_WaitLock(FILE* file) { Lock(file, LOCKFILE_EXCLUSIVE_LOCK); }

void SYSFILE_Unlock(FILE* file) { UnlockFile(HandleOf(file), kLockLow, kLockHigh, 1, 0); }

bool SYSFILE_SameFile(FILE* file, const char* path) {
    BY_HANDLE_FILE_INFORMATION opened, named;
    if (!GetFileInformationByHandle(HandleOf(file), &opened)) return false;
    HANDLE handle = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    bool got = GetFileInformationByHandle(handle, &named) != 0;
    CloseHandle(handle);
    return got && opened.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
           opened.nFileIndexHigh == named.nFileIndexHigh && opened.nFileIndexLow == named.nFileIndexLow;
}

void SYSFILE_Wipe(void* bytes, size_t size) { SecureZeroMemory(bytes, size); }
