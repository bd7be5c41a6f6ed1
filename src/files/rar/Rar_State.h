// The reader's process-wide working state, shared by the reader and the
// decompressor. It lives for one extraction.
#pragma once

#include <cstdint>
#include <cstdio>

#include "files/rar/Rar_Crypt.h"
#include "files/rar/Rar_Reader.h"
#include "files/rar/Rar_Format.h"

struct RAR_FILEHEADER {
    uint8_t byType;
    uint16_t wFlags;
    uint16_t wHeadSize;
    uint32_t dwPackSize;
    uint32_t dwUnpSize;
    uint8_t byHostOS;
    uint32_t dwFileCRC;
    uint32_t dwFileTime;
    uint8_t byUnpVer;
    uint8_t byMethod;
    uint16_t wNameSize;
    uint32_t dwAttr;
    char szName[RAR_MAX_NAME + 1];
};

struct RAR_STATE {
    // The requested member: by its name, or by its place among the file
    // blocks when the place is not negative.
    char szMember[RAR_MAX_NAME + 1];
    int64_t nMemberPlace;
    char szArchive[RAR_MAX_PATH + 1];
    char szPassword[RAR_MAX_PASSWORD + 1];

    FILE* pFile;
    int64_t nFileSize;
    bool bScrambled;
    uint16_t wArchiveFlags;

    // The block found last: its header, where its data begins and where
    // the next block begins.
    RAR_FILEHEADER Header;
    int64_t nDataStart;
    int64_t nNextBlock;

    // The member being processed: is it the requested one, and its output.
    bool bRequested;
    uint8_t* pOutput;
    uint32_t dwOutputCount;

    // Packed data: what remains of the member, and the cipher with the
    // decrypted bytes of a block not yet delivered.
    uint32_t dwPackedLeft;
    bool bEncrypted;
    RAR_CIPHER Cipher;
    uint8_t abyCarry[RAR_CRYPT_BLOCK];
    uint32_t dwCarryPos;
    uint32_t dwCarryLen;

    uint8_t* pWindow;
    // A member was decoded in this extraction: only then can the next one
    // continue a solid state.
    bool bDecoded;
};

extern RAR_STATE g_RarState;
