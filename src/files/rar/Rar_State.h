// The reader's process-wide working state, shared by the reader and the
// decompressor. It lives for one walk (an extraction is one).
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
    char szName[RAR_MAX_STORED_NAME + 1];
};

struct RAR_STATE {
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

    // The member being processed: where its bytes go (null: nowhere, it is
    // only decoded for the solid members after it), how many went there and
    // their running check value.
    RAR_SINK pSink;
    void* pSinkUser;
    uint32_t dwOutputCount;
    uint32_t dwOutputCRC;
    bool bSinkFailed;

    // Packed data: what remains of the member, and the cipher with the
    // decrypted bytes of a block not yet delivered.
    uint32_t dwPackedLeft;
    bool bEncrypted;
    RAR_CIPHER Cipher;
    // The keys as the password sets them up, made once per walk at its
    // first encrypted member: every member starts its cipher from them.
    RAR_CIPHER PasswordKeys;
    bool bHavePasswordKeys;
    uint8_t abyCarry[RAR_CRYPT_BLOCK];
    uint32_t dwCarryPos;
    uint32_t dwCarryLen;

    // The decompression window, kept from one walk to the next.
    uint8_t* pWindow;
    // Bytes from the window's start that may be other than zero; a member
    // that starts over clears only these.
    uint32_t dwWindowDirty;
    // A stored member passes through here on its way to the sink.
    uint8_t abyPiece[0x10000];
    // A member was decoded in this walk: only then can the next one
    // continue a solid state.
    bool bDecoded;
};

extern RAR_STATE g_RarState;

// Hands decoded bytes of the current member to its sink; false when the
// sink refused them (the member then ends).
bool RAR_Output(const uint8_t* data, uint32_t count);
