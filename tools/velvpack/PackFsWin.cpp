// PackFs.h over Win32: a folder handle stands for the folder's path, and
// every name is opened below it. A reparse point (a symbolic link or a
// junction) is never gone through; files are moved with MoveFileExA, as
// rename() replaces no file here. Unix permissions and links are not made.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <vector>

#include "PackFs.h"
#include "files/rar/Rar_Format.h"

// Negative, so it can never be an index into g_Folders, and different from the -1 that reports a
// failure. PACKFS_PathOf turns it into ".".
const int PACKFS_CWD = -100;
const char* const PACKFS_SEPARATORS = "/\\";
const bool PACKFS_UNIX_FILES = false;

namespace {

// A handle is an index into this list and holds only text: no system handle keeps the folder from
// being renamed or removed meanwhile. The list has no lock, so use it from one thread at a time.
std::vector<std::string> g_Folders;  // by handle; empty: free

// Takes the first free slot before growing the list: with 0, 1 and 2 open, closing 1 makes the
// next handle 1 again. A handle must therefore not be used after its close, and path must not be
// empty, as that marks a free slot.
int NewHandle(const std::string& path) {
    for (size_t i = 0; i < g_Folders.size(); i++)
        if (g_Folders[i].empty()) {
            g_Folders[i] = path;
            return static_cast<int>(i);
        }
    g_Folders.push_back(path);
    return static_cast<int>(g_Folders.size() - 1);
}

// For PACKFS_CWD and "a" this gives ".\a". The folder must be an open handle, because a closed one
// has an empty path.
std::string PathIn(int folder, const char* name) { return PACKFS_PathOf(folder) + "\\" + name; }

// errno for the system's last error.
int ErrnoOf(DWORD error) {
    // CExtractFolders::Open decides by ENOENT and EEXIST whether to make a folder or go on with
    // one that is there, so these two must stay exact. What is not listed becomes EACCES.
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return ENOENT;
        case ERROR_ALREADY_EXISTS:
        case ERROR_FILE_EXISTS:
            return EEXIST;
        case ERROR_DISK_FULL:
            return ENOSPC;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        default:
            return EACCES;
    }
}

// Call it right after the failing system call, before another one can change the last error. It
// returns false so that "call || Failed()" gives the result and sets errno in one expression.
bool Failed() {
    errno = ErrnoOf(GetLastError());
    return false;
}

FILETIME FileTimeOf(uint32_t dos) {
    FILETIME local = {}, utc = {};
    // The high 16 bits are the date and the low 16 the time, both local, hence the conversion to
    // UTC that follows.
    DosDateTimeToFileTime(static_cast<WORD>(dos >> 16), static_cast<WORD>(dos & 0xFFFF), &local);
    LocalFileTimeToFileTime(&local, &utc);
    return utc;
}

bool SetTime(HANDLE handle, uint32_t dos) {
    FILETIME time = FileTimeOf(dos);
    // The null leaves the creation time as it is; the last access and last write times are both
    // set.
    return SetFileTime(handle, nullptr, &time, &time) != 0;
}

bool IsDevice(const std::string& part) {
    // A device name counts with an extension too, so only the text before the first dot is
    // compared: "nul.txt" gives "NUL" and is refused. "COM1" is a device, while "COM10" is too
    // long and "COM0" is out of range.
    std::string base = part.substr(0, part.find('.'));
    for (char& c : base) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL") return true;
    return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) && base[3] >= '1' &&
           base[3] <= '9';
}

}  // namespace

std::string PACKFS_PathOf(int folder) {
    if (folder == PACKFS_CWD) return ".";
    return folder >= 0 && static_cast<size_t>(folder) < g_Folders.size() ? g_Folders[folder] : std::string();
}

int PACKFS_OpenPath(const char* path) {
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return Failed(), -1;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return errno = ENOTDIR, -1;
    // The path is kept as given, so a relative one stays valid only while the process keeps its
    // current folder.
    return NewHandle(path);
}

int PACKFS_OpenFolder(int folder, const char* name) {
    const std::string path = PathIn(folder, name);
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return Failed(), -1;
    // The attributes are those of the link itself, not of its target. Testing this first gives
    // ELOOP for a link to a file as well, which would otherwise end as ENOTDIR.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) return errno = ELOOP, -1;
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return errno = ENOTDIR, -1;
    return NewHandle(path);
}

// The copy gets a slot of its own for the same path, so closing one leaves the other open. A
// closed or unknown handle has an empty path and gives EBADF.
int PACKFS_Dup(int folder) {
    std::string path = PACKFS_PathOf(folder);
    return path.empty() ? (errno = EBADF, -1) : NewHandle(path);
}

void PACKFS_Close(int folder) {
    // Emptying the path frees the slot for NewHandle. PACKFS_CWD and -1 fail the range test and
    // are ignored.
    if (folder >= 0 && static_cast<size_t>(folder) < g_Folders.size()) g_Folders[folder].clear();
}

int PACKFS_MakeFolder(int folder, const char* name, mode_t) {
    return CreateDirectoryA(PathIn(folder, name).c_str(), nullptr) ? 0 : (Failed(), -1);
}

bool PACKFS_Exists(int folder, const char* name) {
    return GetFileAttributesA(PathIn(folder, name).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool PACKFS_IsLink(int folder, const char* name) {
    DWORD attributes = GetFileAttributesA(PathIn(folder, name).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

int PACKFS_CreateFile(int folder, const char* name) {
    // Without _O_BINARY each line feed written would become a carriage return and a line feed,
    // which would corrupt the extracted data.
    return _open(PathIn(folder, name).c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                 _S_IREAD | _S_IWRITE);
}

bool PACKFS_Remove(int folder, const char* name) {
    const std::string path = PathIn(folder, name);
    // DeleteFileA refuses a read-only file, and PACKFS_FinishFile can have made it one. The result
    // is not looked at, as the delete reports any failure.
    SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    return DeleteFileA(path.c_str()) || Failed();
}

bool PACKFS_FinishFile(int file, int folder, const char* name, const PACKFS_FINISH& finish) {
    // The time is set through the open file, so all data must have been written before.
    // _get_osfhandle only lends the system handle; _close below closes both.
    bool ok = SetTime(reinterpret_cast<HANDLE>(_get_osfhandle(file)), finish.dosTime);
    ok = _close(file) == 0 && ok;
    // The attribute is set by name and last, after the close. A member with a Unix mode stays
    // writable, as that mode is not used here.
    if (ok && !finish.unixMode && finish.readOnly)
        ok = SetFileAttributesA(PathIn(folder, name).c_str(), FILE_ATTRIBUTE_READONLY) || Failed();
    return ok;
}

void PACKFS_FinishFolder(int folder, const PACKFS_FINISH& finish) {
    // Windows opens a folder this way only with FILE_FLAG_BACKUP_SEMANTICS.
    // FILE_FLAG_OPEN_REPARSE_POINT makes the time go to a link itself should one be at the path.
    HANDLE handle = CreateFileA(PACKFS_PathOf(folder).c_str(), FILE_WRITE_ATTRIBUTES,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return;
    SetTime(handle, finish.dosTime);
    CloseHandle(handle);
}

bool PACKFS_MakeLink(int, const char*, const std::string&, uint32_t) {
    errno = ENOTSUP;
    return false;
}

// Without the replace flag the system itself refuses a taken name, and Failed turns that into
// EEXIST, so no look beforehand is needed.
bool PACKFS_Move(int folder, const char* from, const char* to, bool replace) {
    return MoveFileExA(PathIn(folder, from).c_str(), PathIn(folder, to).c_str(),
                       replace ? MOVEFILE_REPLACE_EXISTING : 0) ||
           Failed();
}

bool PACKFS_Replace(const char* from, const char* to) {
    return MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) || Failed();
}

void PACKFS_SyncFolder(const char*) {}  // MOVEFILE_WRITE_THROUGH made the move last

const char* PACKFS_BadPart(const std::string& part) {
    for (char c : part)
        if (strchr("<>:\"|?*", c) || static_cast<unsigned char>(c) < 32)
            return "it has a character a Windows name cannot hold (one of <>:\"|?* or a control character)";
    // part must not be empty, as back() needs a last character. This test also refuses "." and
    // "..".
    if (part.back() == '.' || part.back() == ' ') return "it ends in a dot or a space, which Windows drops";
    if (IsDevice(part)) return "it is the name of a Windows device";
    return nullptr;
}

bool PACKFS_IdOf(const char* path, PACKFS_ID* id) {
    // An access of 0 asks only for the file's information, not for its data. A link is followed
    // here, so it has the identity of its target.
    HANDLE handle = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return Failed();
    BY_HANDLE_FILE_INFORMATION info;
    const bool got = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    if (!got) return false;
    id->volume = info.dwVolumeSerialNumber;
    // The index comes in two 32-bit halves: a high half of 1 and a low half of 2 give 0x100000002.
    id->index = (static_cast<uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

int PACKFS_LinkStat(const char* path, struct stat* info) { return stat(path, info); }

bool PACKFS_IsLinkMode(const struct stat&) { return false; }

bool PACKFS_ReadLink(const char*, std::string*) {
    errno = ENOTSUP;
    return false;
}

FILE* PACKFS_OpenInput(const char* path, bool) { return fopen(path, "rb"); }

// On failure host and attr are left untouched, so the caller's defaults stay. On success only the
// five attributes named in the mask are passed on.
bool PACKFS_HostAttributes(const char* path, uint8_t* host, uint32_t* attr) {
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    *host = RAR_HOST_WIN32;
    *attr =
        attributes & (RAR_ATTR_READONLY | RAR_ATTR_HIDDEN | RAR_ATTR_SYSTEM | RAR_ATTR_DIRECTORY | RAR_ATTR_ARCHIVE);
    return true;
}
