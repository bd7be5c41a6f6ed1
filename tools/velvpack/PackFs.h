// The file operations of velvpack's extraction and temporary files, which
// differ between systems: PackFs.cpp over POSIX (a folder is an open
// descriptor, and names are opened from it), PackFsWin.cpp over Win32 (a
// folder is a handle for its path). No operation follows a symbolic link
// (Windows: a reparse point) in the name it is given.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <string>

// The folder the process runs in, as a folder handle.
extern const int PACKFS_CWD;

// Opens the folder path (a link in it is followed), or name in folder (a
// link is refused, with ELOOP or ENOTDIR); -1 with errno otherwise.
int PACKFS_OpenPath(const char* path);
int PACKFS_OpenFolder(int folder, const char* name);
int PACKFS_Dup(int folder);
// The path a folder handle stands for (Windows; POSIX: empty, as a
// descriptor is used in its place).
std::string PACKFS_PathOf(int folder);
void PACKFS_Close(int folder);

// mkdir in folder; 0, or -1 with errno (EEXIST when the name is taken).
int PACKFS_MakeFolder(int folder, const char* name, mode_t mode);

// Whether anything has name in folder, and whether that is a symbolic link.
bool PACKFS_Exists(int folder, const char* name);
bool PACKFS_IsLink(int folder, const char* name);

// A new file name in folder, readable and writable by this user alone,
// made only when the name is free; a descriptor to write to, or -1.
int PACKFS_CreateFile(int folder, const char* name);
bool PACKFS_Remove(int folder, const char* name);

// How an extracted file or folder is finished: its time (a DOS time) and,
// where the system has them, the permissions of a Unix host's mode.
struct PACKFS_FINISH {
    uint32_t dosTime;
    bool unixMode;  // mode holds a Unix host's permissions
    bool readOnly;  // else: the file is read-only
    uint32_t mode;
};

// Gives the open file, name in folder, its permissions and time and closes it.
bool PACKFS_FinishFile(int file, int folder, const char* name, const PACKFS_FINISH& finish);
void PACKFS_FinishFolder(int folder, const PACKFS_FINISH& finish);

// Puts a symbolic link to target at name with the given time; false with
// ENOTSUP where links are not made.
bool PACKFS_MakeLink(int folder, const char* name, const std::string& target, uint32_t dosTime);

// Moves from to to in folder; an existing to is replaced only when replace
// is set (else false with EEXIST).
bool PACKFS_Move(int folder, const char* from, const char* to, bool replace);

// Moves the file at from over the file at to (paths), in one step.
bool PACKFS_Replace(const char* from, const char* to);
// Makes the folder's entries last on the disk.
void PACKFS_SyncFolder(const char* path);

// The characters that separate the parts of a path given on the command line.
extern const char* const PACKFS_SEPARATORS;
// Whether Unix permissions and symbolic links are made on extraction.
extern const bool PACKFS_UNIX_FILES;
// Why a part of a member's name cannot be a name here, or null.
const char* PACKFS_BadPart(const std::string& part);

// ---------------------------------------------------------------------------
// What create reads

// A file's identity (device and inode, volume and file index), to tell
// the archive and a folder already on the way down from the inputs.
struct PACKFS_ID {
    uint64_t volume = 0, index = 0;
    bool operator==(const PACKFS_ID& other) const { return volume == other.volume && index == other.index; }
};
bool PACKFS_IdOf(const char* path, PACKFS_ID* id);

// stat of path itself, a link not followed (Windows: stat).
int PACKFS_LinkStat(const char* path, struct stat* info);
bool PACKFS_IsLinkMode(const struct stat& info);
// A link's target; false with errno.
bool PACKFS_ReadLink(const char* path, std::string* target);
// Opens a file for reading; noFollow: a link is refused.
FILE* PACKFS_OpenInput(const char* path, bool noFollow);
// The host and attributes a member of this system's own gets for the file
// at path (Windows: its Win32 attributes); false where there are none
// beyond a Unix mode (the DOS defaults are kept).
bool PACKFS_HostAttributes(const char* path, uint8_t* host, uint32_t* attr);
