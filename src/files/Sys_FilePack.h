// SYS_FILEPACK: members of the current pack archive. Open extracts the whole
// member into memory with the RAR reader; reading then works as for a
// memory file. The pack list holds the archives opened so far.
#pragma once

#include "files/CPackFile.h"
#include "files/Sys_FileMem.h"

class SYS_FILEPACK : public SYS_MEMREADER {
public:
    SYS_FILEPACK();
    void Open(const char* name) override;
    void Create(const char* name) override;
    void Append(const char* name) override;
    void Close() override;
    void Write(const void* buffer, uint32_t count) override;
    void WriteChar(uint8_t value) override;
    void WriteWord(uint16_t value) override;
    void WriteLong(uint32_t value) override;
    ~SYS_FILEPACK() override;

private:
    uint8_t* m_pData;
};

// One opened archive: the path it was opened with and its CPackFile, which
// the entry owns.
class SYS_PACKENTRY {
public:
    SYS_PACKENTRY() : pszName(nullptr), pPackFile(nullptr) {}
    virtual ~SYS_PACKENTRY();
    SYS_PACKENTRY(const SYS_PACKENTRY&) = delete;
    SYS_PACKENTRY& operator=(const SYS_PACKENTRY&) = delete;

    char* pszName;
    CPackFile* pPackFile;
};

// The path of the current pack; null before any pack was opened.
const char* SYSFILE_CurrentPackPath();

// The pack password: the setting VELVANOR_PACK_PASSWORD, else (unset or
// empty) the build's default, cut to 255 characters. Copied into the caller's buffer, which
// the caller wipes after use (SYSFILE_Wipe); never log or show it.
#define SYSFILE_PASSWORD_SIZE 256
void SYSFILE_GetPackPassword(char password[SYSFILE_PASSWORD_SIZE]);
