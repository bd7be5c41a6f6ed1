// Replacing a file by a complete new one written beside it under another
// name, and the file locks and identities that keep two writers apart:
// what the pack archive and velvpack's writer share. These are the file
// operations that differ between systems (Sys_FileReplace.cpp over POSIX,
// Sys_FileReplaceWin.cpp over Win32).
#pragma once

#include <cstddef>
#include <cstdio>

// The file that path stands for: the target of a symbolic link (the link
// stays, and the new file is written in the target's folder), else path
// itself. False when the name does not fit size bytes.
bool SYSFILE_ReplaceTarget(const char* path, char* target, size_t size);

// Gives the new file the owner and permissions of the file at target,
// or, where there is none, what the umask leaves of 0666. Where the
// process may not give that owner, the file stays its own, without set-id
// bits. False when the permissions could not be set. (Windows: the new
// file keeps what its folder gives it.)
bool SYSFILE_KeepMode(FILE* file, const char* target);

// Whatever was written to file is on the disk.
bool SYSFILE_Sync(FILE* file);

// Puts the file at from in the place of the one at to in one step, so
// that there is always a whole file at to. *target is the caller's open
// stream of the file at to: Windows replaces no file that is open, so there
// it is closed first (null after), and opened again (and locked) when the
// replace fails; elsewhere it stays as it is.
bool SYSFILE_Replace(const char* from, const char* to, FILE** target);

// Opens a file as fopen does (modes "rb", "r+b", "w+bx"), in a way that
// lets the file be replaced while it is open (Windows: shared for delete).
FILE* SYSFILE_OpenShared(const char* name, const char* mode);

// Creates the file name, readable and writable by this user alone, only
// when no file (nor link) of that name exists, and opens it for reading
// and writing. Null when it could not; *exists tells whether that was
// because the name is taken.
FILE* SYSFILE_CreateExclusive(const char* name, bool* exists);

// Opens name for reading when it is a regular file of this user (a link
// is not followed); null otherwise.
FILE* SYSFILE_OpenOwnFile(const char* name);

// The writer's lock on an open file, kept until the file is closed or
// unlocked: another lock on the same file waits or is refused. Reading
// and writing the file are not held up by it.
bool SYSFILE_TryLock(FILE* file);
void SYSFILE_WaitLock(FILE* file);
void SYSFILE_Unlock(FILE* file);

// True when the open file is the one now named path (it was not replaced).
bool SYSFILE_SameFile(FILE* file, const char* path);

// Clears memory that held a secret, in a way the compiler keeps.
void SYSFILE_Wipe(void* bytes, size_t size);
