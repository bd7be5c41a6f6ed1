#include "files/Sys_FileReplace.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

bool SYSFILE_ReplaceTarget(const char* path, char* target, size_t size) {
    struct stat info;
    char resolved[PATH_MAX];
    if (lstat(path, &info) == 0 && S_ISLNK(info.st_mode) && realpath(path, resolved)) path = resolved;
    return static_cast<size_t>(snprintf(target, size, "%s", path)) < size;
}

bool SYSFILE_KeepMode(int fd, const char* target) {
    struct stat info;
    if (stat(target, &info) != 0 || !S_ISREG(info.st_mode)) {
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
