// A buffered byte reader over a file object, for the run-length decoders.
#pragma once

#include <cstdint>

#include "files/Sys_File.h"

#define CHEADBUF_SIZE 16384

class CHeadBuf {
public:
    explicit CHeadBuf(SYS_FILE* file);
    ~CHeadBuf();
    CHeadBuf(const CHeadBuf&) = delete;
    CHeadBuf& operator=(const CHeadBuf&) = delete;

    // The next byte of the file. Past the end of the file it delivers 0,
    // which no caller may take for data.
    uint8_t ReadByte() {
        if (m_nPosition >= m_nFilled) Refill();
        return m_pBuffer[m_nPosition++];
    }

    // The next count bytes; past the end of the file 0s.
    void Read(uint8_t* target, uint32_t count);

    // True once every byte of the file has been delivered: from then on
    // only 0s come.
    bool AtEnd() const { return m_nPosition >= m_nFilled && m_pFile->GetPos() >= m_pFile->Size; }

private:
    void Refill();

    uint8_t* m_pBuffer;
    SYS_FILE* m_pFile;
    uint32_t m_nFilled;
    uint32_t m_nPosition;
};
