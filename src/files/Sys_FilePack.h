// SYS_FILEPACK: members of the current pack archive.
#pragma once

#include "Sys_FileMem.h"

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
};
