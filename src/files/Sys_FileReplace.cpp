/*
 * Carries out file replacement, locking and identity checks with POSIX calls. For a replacement,
 * the real target is resolved, a new file is created and given the target's mode, then synced and
 * renamed over the target. The sync has to precede the rename, or a crash could leave the name on
 * incomplete data.
 */
#include "files/Sys_FileReplace.h"

#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

bool SYSFILE_ReplaceTarget(const char* path, char* target, size_t size) {
    struct stat info;
    char resolved[PATH_MAX];
    if (lstat(path, &info) == 0 && S_ISLNK(info.st_mode) && realpath(path, resolved)) path = resolved;
    // snprintf returns the length it needed, so a path of 10 characters with size 10 gives 10 <
    // 10, false, as the terminator did not fit.
    return static_cast<size_t>(snprintf(target, size, "%s", path)) < size;
}

bool SYSFILE_KeepMode(FILE* file, const char* target) {
    int fd = fileno(file);
    struct stat info;
    if (stat(target, &info) != 0 || !S_ISREG(info.st_mode)) {
        // Reading the umask means setting it, so it is put back at once; a mask of 022 yields mode
        // 0644.
        mode_t mask = umask(0);
        umask(mask);
        return fchmod(fd, 0666 & ~mask) == 0;
    }
    // The owner first, as a change of owner clears the set-id bits. Where
    // the process may not give the owner, the new file stays its own and
    // gets no set-id bits, which would then stand for another owner.
    mode_t mode = info.st_mode & 07777;
    if (fchown(fd, info.st_uid, info.st_gid) != 0) mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
    return fchmod(fd, mode) == 0;
}

FILE* SYSFILE_OpenShared(const char* name, const char* mode) { return fopen(name, mode); }

bool SYSFILE_Sync(FILE* file) { return fflush(file) == 0 && fsync(fileno(file)) == 0; }

bool SYSFILE_Replace(const char* from, const char* to, FILE**) { return rename(from, to) == 0; }

FILE* SYSFILE_CreateExclusive(const char* name, bool* exists) {
    int fd = open(name, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    *exists = fd < 0 && errno == EEXIST;
    if (fd < 0) return nullptr;
    FILE* file = fdopen(fd, "w+b");
    if (!file) {
        close(fd);
        // Otherwise the empty file would stay and make the next exclusive create report the name
        // as taken.
        unlink(name);
    }
    return file;
}

FILE* SYSFILE_OpenOwnFile(const char* name) {
    // O_NONBLOCK keeps the open from waiting on a FIFO; the checks then use the descriptor, so the
    // file tested is the one read.
    int fd = open(name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    struct stat info;
    FILE* file = nullptr;
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == geteuid()) file = fdopen(fd, "rb");
    if (!file) close(fd);
    return file;
}

bool SYSFILE_TryLock(FILE* file) { return flock(fileno(file), LOCK_EX | LOCK_NB) == 0; }

void SYSFILE_WaitLock(FILE* file) { flock(fileno(file), LOCK_EX); }

void SYSFILE_Unlock(FILE* file) { flock(fileno(file), LOCK_UN); }

bool SYSFILE_SameFile(FILE* file, const char* path) {
    // Inode numbers are unique just within a device, so both are compared.
    struct stat opened, named;
    return fstat(fileno(file), &opened) == 0 && stat(path, &named) == 0 && opened.st_ino == named.st_ino &&
           opened.st_dev == named.st_dev;
}

void SYSFILE_Wipe(void* bytes, size_t size) { explicit_bzero(bytes, size); }
