// The file interface: one way to read files whatever they come from (host
// files, memory images, archive members). Every failure of a file operation
// is fatal; callers never test results.
#pragma once

#include <cstdint>

#define SYSFILE_READONLY 0x01
#define SYSFILE_OPENED 0x02

#define SYSFILE_DISK_HOST 1
#define SYSFILE_DISK_MEMORY 2
#define SYSFILE_DISK_PACK 4

class SYS_FILE {
public:
    SYS_FILE() : TypeName(nullptr), FileName(nullptr), Size(0), Flags(0) {}
    SYS_FILE(const SYS_FILE&) = delete;
    SYS_FILE& operator=(const SYS_FILE&) = delete;

    virtual void Open(const char* name) = 0;
    virtual void Create(const char* name) = 0;
    virtual void Append(const char* name) = 0;
    virtual void Close() = 0;
    virtual void Read(void* buffer, uint32_t count) = 0;
    virtual void Write(const void* buffer, uint32_t count) = 0;
    virtual uint8_t ReadChar() = 0;
    virtual uint16_t ReadWord() = 0;
    virtual uint32_t ReadLong() = 0;
    virtual void WriteChar(uint8_t value) = 0;
    virtual void WriteWord(uint16_t value) = 0;
    virtual void WriteLong(uint32_t value) = 0;
    // method 0: from the start, 1: from the current position, 2: from the end.
    virtual void Seek(int32_t offset, int method) = 0;
    virtual uint32_t GetPos() = 0;
    virtual bool Eof() = 0;
    virtual ~SYS_FILE() {}

    const char* TypeName;
    char* FileName;
    uint32_t Size;
    uint8_t Flags;
};

// A new, closed file object of the class of the current disk; the caller
// owns it.
SYS_FILE* SYSFILE_Create();
int SYSFILE_ChangeDisk(int disk, const char* path);

// The pack list.
void SYSFILE_OpenPackFile(const char* path);
void SYSFILE_ClosePackFiles();

// The memory-image registry. Images belong to whoever added them; a memory
// file reads them in place and never frees or changes them.
struct SYSFILE_MEMIMAGE {
    char* pszName;
    uint32_t dwSize;
    const uint8_t* pData;
};

// Adds an image under a name (a later image of the same name is found only
// after the earlier one is removed); 0 when no memory was left for the entry.
int SYSFILE_AddMemImage(const char* name, const void* data, uint32_t size);
// Removes the first image of that name; 1 when one was removed.
int SYSFILE_RemoveMemImage(const char* name);
// The first image whose name equals name, ASCII letters compared without
// regard to case; null when there is none.
SYSFILE_MEMIMAGE* SYSFILE_FindMemImage(const char* name);
