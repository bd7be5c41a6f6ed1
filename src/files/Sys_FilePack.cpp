// Archive members are not readable yet: the archive reader is still to come.
#include "Sys_FilePack.h"

#include "System.h"

SYS_FILEPACK::SYS_FILEPACK() : SYS_MEMREADER("SYS_FILEPACK", "src\\Sys_FilePack", 222) {}

SYS_FILEPACK::~SYS_FILEPACK() { Close(); }

void SYS_FILEPACK::Open(const char* name) {
    SYS_Log("SYS_FILEPACK::Open( %s )", name);
    Close();
    SYS_Error("SYS_FILEPACK::Open(%s) -> Can't unrar data from pak!", name);
}

void SYS_FILEPACK::Close() {}

void SYS_FILEPACK::Create(const char* name) {
    SYS_Error("SYS_FILEPACK::Create(%s) -> This method not supported in PackFile", name);
}

void SYS_FILEPACK::Append(const char* name) {
    SYS_Error("SYS_FILEPACK::Append(%s) -> This method not supported in PackFile", name);
}

void SYS_FILEPACK::Write(const void*, uint32_t) {
    SYS_Error("SYS_FILEPACK::Write(...) -> This method not supported in PackFile");
}

void SYS_FILEPACK::WriteChar(uint8_t) {
    SYS_Error("SYS_FILEPACK::WriteChar(...) -> This method not supported in PackFile");
}

void SYS_FILEPACK::WriteWord(uint16_t) {
    SYS_Error("SYS_FILEPACK::WriteWord(...) -> This method not supported in PackFile");
}

void SYS_FILEPACK::WriteLong(uint32_t) {
    SYS_Error("SYS_FILEPACK::WriteLong(...) -> This method not supported in PackFile");
}

void SYSFILE_OpenPackFile(const char* path) {
    SYS_Error("SYSFILE_OpenPackFile::pPackFile->Open(%s): %s", path, "Error occured");
}

void SYSFILE_ClosePackFiles() {}
