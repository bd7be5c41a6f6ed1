// PackFs.h over POSIX: folders are descriptors and every name is opened
// from its folder with the *at calls.
#include "PackFs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>

#include "files/rar/Rar_Format.h"

// The *at calls take this value in place of a descriptor and then resolve names from the current
// folder. dup() and close() need a real descriptor, so it is meant for the functions that take a
// name in a folder.
const int PACKFS_CWD = AT_FDCWD;

namespace {

// A DOS time is local time without a zone, so mktime turns it into UTC by the zone of this
// machine. The nanoseconds are always 0.
timespec FileTime(uint32_t dos) {
    tm local = RAR_DecodeDosTime(dos);
    return {mktime(&local), 0};
}

// The mask can only be read by setting it, so it is 0 until the second call puts it back. No other
// thread may create files in between, as they would get unmasked permissions.
mode_t Umask() {
    mode_t mask = umask(0);
    umask(mask);
    return mask;
}

// The permissions a member's file gets: a Unix host's, else read-only or not.
mode_t ModeOf(const PACKFS_FINISH& finish) {
    mode_t mode = finish.unixMode ? (finish.mode & 0777) : finish.readOnly ? 0444 : 0666;
    // With a umask of 022, a Unix mode of 0100755 is cut to 0755 and stays so, while a member
    // without one gets 0666 and ends as 0644. The 0777 above also drops the set-user-ID,
    // set-group-ID and sticky bits.
    return mode & ~Umask();
}

}  // namespace

int PACKFS_OpenPath(const char* path) { return open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC); }

int PACKFS_OpenFolder(int folder, const char* name) {
    // O_NOFOLLOW guards only the last part of a path, so name must be a single part; a link
    // earlier in a longer name would be followed.
    return openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The copy can be closed without closing the original, which CExtractFolders::Open needs as it
// closes each folder on its way down.
int PACKFS_Dup(int folder) { return dup(folder); }

std::string PACKFS_PathOf(int) { return std::string(); }

void PACKFS_Close(int folder) { close(folder); }

int PACKFS_MakeFolder(int folder, const char* name, mode_t mode) { return mkdirat(folder, name, mode); }

bool PACKFS_Exists(int folder, const char* name) {
    struct stat info;
    // A link whose target is missing still counts as existing, because the link itself is looked
    // at.
    return fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0;
}

bool PACKFS_IsLink(int folder, const char* name) {
    struct stat info;
    return fstatat(folder, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

int PACKFS_CreateFile(int folder, const char* name) {
    return openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
}

bool PACKFS_Remove(int folder, const char* name) { return unlinkat(folder, name, 0) == 0; }

// Call it after the last write, since a later one would change the time again. The file is closed
// even when a step before failed, and a failing close makes the result false, as a write error may
// show up only there.
bool PACKFS_FinishFile(int file, int, const char*, const PACKFS_FINISH& finish) {
    timespec times[2] = {FileTime(finish.dosTime), FileTime(finish.dosTime)};
    bool ok = fchmod(file, ModeOf(finish)) == 0 && futimens(file, times) == 0;
    return close(file) == 0 && ok;
}

void PACKFS_FinishFolder(int folder, const PACKFS_FINISH& finish) {
    timespec times[2] = {FileTime(finish.dosTime), FileTime(finish.dosTime)};
    futimens(folder, times);
    // Without a Unix mode the folder keeps what mkdir gave it: ModeOf would return at most 0666,
    // and without the execute bits the folder could not be entered.
    if (finish.unixMode) fchmod(folder, ModeOf(finish));
}

bool PACKFS_MakeLink(int folder, const char* name, const std::string& target, uint32_t dosTime) {
    timespec times[2] = {FileTime(dosTime), FileTime(dosTime)};
    return symlinkat(target.c_str(), folder, name) == 0 && utimensat(folder, name, times, AT_SYMLINK_NOFOLLOW) == 0;
}

bool PACKFS_Move(int folder, const char* from, const char* to, bool replace) {
    if (!replace && renameat2(folder, from, folder, to, RENAME_NOREPLACE) == 0) return true;
    // Where the file system cannot refuse to replace, look first.
    if (!replace && (errno != EINVAL || PACKFS_Exists(folder, to))) {
        // EINVAL here means that the flag was not supported and the look found the name taken, so
        // the caller gets the EEXIST it expects. Other errors pass unchanged.
        if (errno == EINVAL) errno = EEXIST;
        return false;
    }
    return renameat(folder, from, folder, to) == 0;
}

bool PACKFS_Replace(const char* from, const char* to) { return rename(from, to) == 0; }

void PACKFS_SyncFolder(const char* path) {
    int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    fsync(fd);
    close(fd);
}

const char* const PACKFS_SEPARATORS = "/";
const bool PACKFS_UNIX_FILES = true;

const char* PACKFS_BadPart(const std::string&) { return nullptr; }

// stat follows links, so a link and its target have the same identity.
bool PACKFS_IdOf(const char* path, PACKFS_ID* id) {
    struct stat info;
    if (stat(path, &info) != 0) return false;
    id->volume = static_cast<uint64_t>(info.st_dev);
    id->index = static_cast<uint64_t>(info.st_ino);
    return true;
}

int PACKFS_LinkStat(const char* path, struct stat* info) { return lstat(path, info); }

bool PACKFS_IsLinkMode(const struct stat& info) { return S_ISLNK(info.st_mode); }

bool PACKFS_ReadLink(const char* path, std::string* target) {
    target->assign(PATH_MAX, '\0');
    ssize_t length = readlink(path, &(*target)[0], target->size());
    if (length < 0) return false;
    // readlink writes no terminator and returns the length, so the buffer is cut to exactly the
    // target's bytes.
    target->resize(static_cast<size_t>(length));
    return true;
}

FILE* PACKFS_OpenInput(const char* path, bool noFollow) {
    int fd = open(path, O_RDONLY | O_CLOEXEC | (noFollow ? O_NOFOLLOW : 0));
    FILE* file = fd >= 0 ? fdopen(fd, "rb") : nullptr;
    // fdopen takes over the descriptor only when it succeeds.
    if (!file && fd >= 0) close(fd);
    return file;
}

bool PACKFS_HostAttributes(const char*, uint8_t*, uint32_t*) { return false; }
