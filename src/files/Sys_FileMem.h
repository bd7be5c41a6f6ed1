// Reading files that lie whole in memory: SYS_FILEMEM reads registered
// memory images in place; the archive-member file reads extracted members
// the same way (SYS_MEMREADER holds that shared reading behaviour).
#pragma once

#include "files/Sys_File.h"

class SYS_MEMREADER : public SYS_FILE {
public:
    void Read(void* buffer, uint32_t count) override;
    uint8_t ReadChar() override;
    uint16_t ReadWord() override;
    uint32_t ReadLong() override;
    void Seek(int32_t offset, int method) override;
    uint32_t GetPos() override;
    bool Eof() override;

protected:
    // className prefixes every message; the null-buffer assertion names
    // assertFile and assertLine.
    SYS_MEMREADER(const char* className, const char* assertFile, int assertLine);
    // Starts reading data of Size bytes, which belongs to the caller.
    void Attach(const uint8_t* data, const char* name, uint32_t size);
    void Detach();

    const uint8_t* m_pBase;
    const uint8_t* m_pCursor;
    uint32_t m_dwPosition;

private:
    // Takes count bytes at the cursor, which the caller checked are there.
    const uint8_t* Take(uint32_t count);

    const char* m_pszClass;
    const char* m_pszAssertFile;
    int m_nAssertLine;
};

class SYS_FILEMEM : public SYS_MEMREADER {
public:
    SYS_FILEMEM();
    void Open(const char* name) override;
    void Create(const char* name) override;
    void Append(const char* name) override;
    void Close() override;
    void Write(const void* buffer, uint32_t count) override;
    void WriteChar(uint8_t value) override;
    void WriteWord(uint16_t value) override;
    void WriteLong(uint32_t value) override;
    ~SYS_FILEMEM() override;

private:
    SYSFILE_MEMIMAGE* m_pImage;
};
