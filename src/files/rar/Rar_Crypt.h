// The RAR format's check value (CRC-32) and its RAR 2.0 block cipher, shared
// by the archive reader and the archive writer.
#pragma once

#include <cstddef>
#include <cstdint>

// The CRC-32 table (reflected polynomial 0xEDB88320); RAR_InitCRC fills it.
extern uint32_t g_adwRARCRCTable[256];
void RAR_InitCRC();
// Continues a running check value: start with 0xFFFFFFFF, complement the end.
uint32_t RAR_UpdateCRC(uint32_t running, const void* data, size_t size);
// The check value of a whole buffer.
uint32_t RAR_CRC32(const void* data, size_t size);

#define RAR_CRYPT_BLOCK 16

// The key state of RAR 2.0 encryption: four key words and a substitution table.
// The table is fixed once the password has set it up; adwSubst holds it again
// for the rounds, entry b of lane i being byte b's substitute shifted to byte i
// of a word, so that a word is substituted by four loads and no shifts.
struct RAR_CIPHER {
    uint32_t adwKey[4];
    uint8_t abySubst[256];
    uint32_t adwSubst[4][256];
};

// Sets the keys up from the password (at most 255 characters are used).
// Needs the CRC table.
void RAR_SetCryptKeys(RAR_CIPHER* cipher, const char* password);
void RAR_EncryptBlock(RAR_CIPHER* cipher, uint8_t* block);
void RAR_DecryptBlock(RAR_CIPHER* cipher, uint8_t* block);
// Decrypts count blocks one after the other, as many calls of
// RAR_DecryptBlock would, but several blocks at once, which is faster.
void RAR_DecryptBlocks(RAR_CIPHER* cipher, uint8_t* data, size_t count);
