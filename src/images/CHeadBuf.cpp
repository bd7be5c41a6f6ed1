/*
 * Serves small reads from a 16384-byte block: a read that finds the block used up calls Refill,
 * which loads the next one from the file's own position, so that position runs ahead of the bytes
 * delivered.
 */
#include "images/CHeadBuf.h"

#include <cstdlib>
#include <cstring>

#include "system/System.h"

CHeadBuf::CHeadBuf(SYS_FILE* file) : m_pBuffer(nullptr), m_pFile(file), m_nFilled(0), m_nPosition(0) {
    m_pBuffer = static_cast<uint8_t*>(malloc(CHEADBUF_SIZE));
    if (!m_pBuffer) SYS_Error("BMP_Load::CHeadBuf()::Can't allocate %d bytes", CHEADBUF_SIZE);
}

CHeadBuf::~CHeadBuf() { free(m_pBuffer); }

void CHeadBuf::Refill() {
    uint32_t left = m_pFile->Size - m_pFile->GetPos();
    m_nFilled = left < CHEADBUF_SIZE ? left : CHEADBUF_SIZE;
    m_pFile->Read(m_pBuffer, m_nFilled);
    // At the end of the file the one byte delivered is a 0.
    if (!m_nFilled) m_pBuffer[0] = 0;
    m_nPosition = 0;
}

void CHeadBuf::Read(uint8_t* target, uint32_t count) {
    while (count) {
        // At the end of the file ReadByte leaves the position at 1 with 0 bytes filled; refilling
        // first puts it back to 0, so the subtraction below cannot wrap.
        if (m_nPosition >= m_nFilled) Refill();
        uint32_t available = m_nFilled - m_nPosition;
        if (!available) {  // the end of the file
            memset(target, 0, count);
            m_nPosition = 1;
            return;
        }
        const uint32_t n = available < count ? available : count;
        memcpy(target, m_pBuffer + m_nPosition, n);
        m_nPosition += n;
        target += n;
        count -= n;
    }
}
