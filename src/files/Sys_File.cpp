// The choice of file source: the current disk and SYSFILE_Create.
#include "files/Sys_File.h"

#include <new>

#include "files/Sys_FileDisk.h"
#include "files/Sys_FileMem.h"
#include "files/Sys_FilePack.h"
#include "platform/win32/windows.h"
#include "system/System.h"

namespace {

// Read by each SYSFILE_Create call; objects created earlier keep their class when it changes.
int g_nCurrentDisk = SYSFILE_DISK_HOST;

}  // namespace

SYS_FILE* SYSFILE_Create() {
    SYS_FILE* file;
    if (g_nCurrentDisk == SYSFILE_DISK_MEMORY)
        file = new (std::nothrow) SYS_FILEMEM;
    else if (g_nCurrentDisk == SYSFILE_DISK_PACK)
        file = new (std::nothrow) SYS_FILEPACK;
    else
        file = new (std::nothrow) SYS_FILEDISK;
    if (!file) SYS_Error("SYSFILE_Create:: Can't create object!");
    return file;
}

// The result tells success from failure for the host disk alone: nonzero when the current
// directory was changed, 0 when that failed or path is null. The other two disks return 0 after a
// normal switch.
int SYSFILE_ChangeDisk(int disk, const char* path) {
    switch (disk) {
        case SYSFILE_DISK_HOST:
            g_nCurrentDisk = SYSFILE_DISK_HOST;
            return path ? SetCurrentDirectoryA(path) : 0;
        case SYSFILE_DISK_MEMORY:
            g_nCurrentDisk = SYSFILE_DISK_MEMORY;
            return 0;
        case SYSFILE_DISK_PACK:
            // The pack is opened before the disk changes; a null path switches without opening
            // one.
            if (path) SYSFILE_OpenPackFile(path);
            g_nCurrentDisk = SYSFILE_DISK_PACK;
            return 0;
        default:
            SYS_Error("SYSFILE_ChangeDisk:: Unknown disk ID");
    }
}
