// SYS_FILEDISK: files of the host file system; the only class that writes.
#pragma once

#include <cstdio>

#include "files/Sys_File.h"

class SYS_FILEDISK : public SYS_FILE {
public:
    SYS_FILEDISK();
    void Open(const char* name) override;
    void Create(const char* name) override;
    void Append(const char* name) override;
    void Close() override;
    void Read(void* buffer, uint32_t count) override;
    void Write(const void* buffer, uint32_t count) override;
    uint8_t ReadChar() override;
    uint16_t ReadWord() override;
    uint32_t ReadLong() override;
    void WriteChar(uint8_t value) override;
    void WriteWord(uint16_t value) override;
    void WriteLong(uint32_t value) override;
    void Seek(int32_t offset, int method) override;
    uint32_t GetPos() override;
    bool Eof() override;
    ~SYS_FILEDISK() override;

private:
    // Opens name with the stream mode; the length of the opened file.
    long OpenStream(const char* name, const char* mode);
    bool IsWritable(const char* closedText);
    void WriteBytes(const void* bytes, uint32_t count, const char* failure);

    FILE* m_pFile;
};
