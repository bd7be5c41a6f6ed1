// Replacing a file by a complete new one written beside it under another
// name: what the pack archive's compaction and velvpack's writer share.
#pragma once

#include <cstddef>

// The file that path stands for: the target of a symbolic link (the link
// stays, and the new file is written in the target's folder), else path
// itself. False when the name does not fit size bytes.
bool SYSFILE_ReplaceTarget(const char* path, char* target, size_t size);

// Gives the new file fd the owner and permissions of the file at target,
// or, where there is none, what the umask leaves of 0666. Where the
// process may not give that owner, the file stays its own, without set-id
// bits. False when the permissions could not be set.
bool SYSFILE_KeepMode(int fd, const char* target);
