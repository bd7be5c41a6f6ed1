// RAR_Unpack straight on packed bytes: one member, or two where the second
// may continue the first one's solid state, plain or through the cipher.
//
// Input: a 9-byte head, then the packed bytes of the first member and of
// the second.
//   byte 0 bit 0: a second member follows
//   byte 0 bit 1: the second member continues the solid state
//   byte 0 bit 2: the first member is decoded only (not the requested one)
//   byte 0 bit 3: the packed bytes go through the RAR 2.0 cipher
//   bytes 1-3, 4-6: unpacked sizes (little-endian, at most 2 MB, so that
//                   the window wraps)
//   bytes 7-8: packed size of the first member; the second has the rest
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "FuzzSupport.h"
#include "files/rar/Rar_State.h"
#include "files/rar/Rar_Unpack.h"
#include "system/Sys_Bytes.h"

namespace {

const size_t kHead = 9;
const uint32_t kMaxUnpacked = 0x1FFFFF;

// Counts the bytes handed out, which must never pass the member's size.
int Count(const uint8_t*, uint32_t count, void* user) {
    FUZZ_CHECK(count <= RAR_WINDOW_SIZE);
    *static_cast<uint64_t*>(user) += count;
    return 1;
}

// Decodes one member from packed; checks that its output stays within its
// unpacked size.
void Unpack(uint8_t* window, std::vector<uint8_t>& packed, uint32_t unpacked, bool requested, bool solid,
            bool encrypted) {
    RAR_STATE& s = g_RarState;
    s.Header.wFlags = solid ? RAR_FILE_SOLID : 0;
    s.Header.dwUnpSize = unpacked;
    uint64_t handed = 0;
    s.pSink = requested ? Count : nullptr;
    s.pSinkUser = &handed;
    s.dwOutputCount = 0;
    s.dwOutputCRC = 0xFFFFFFFFu;
    s.bScrambled = false;
    s.bEncrypted = encrypted;
    if (encrypted) RAR_SetCryptKeys(&s.Cipher, "velvfuzz");
    s.dwCarryPos = s.dwCarryLen = 0;
    s.dwPackedLeft = static_cast<uint32_t>(packed.size());
    // One byte at least: a stream over no bytes cannot be opened.
    packed.push_back(0);
    s.pFile = fmemopen(packed.data(), packed.size(), "rb");
    FUZZ_CHECK(s.pFile != nullptr);
    RAR_Unpack(window);
    FUZZ_CHECK(s.dwOutputCount <= unpacked && handed == s.dwOutputCount);
    fclose(s.pFile);
    s.pFile = nullptr;
    s.pSink = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kHead) return 0;
    static uint8_t* window = [] {
        g_RarState.dwWindowDirty = RAR_WINDOW_SIZE;
        return static_cast<uint8_t*>(malloc(RAR_WINDOW_SIZE));
    }();
    RAR_InitCRC();
    const uint8_t options = data[0];
    // The sizes are 24-bit; the mask keeps less than that.
    const uint32_t firstSize = SYS_GetLong(data + 1) & kMaxUnpacked, secondSize = SYS_GetLong(data + 4) & kMaxUnpacked;
    size_t firstPacked = SYS_GetWord(data + 7);
    data += kHead, size -= kHead;
    if (firstPacked > size) firstPacked = size;

    std::vector<uint8_t> first(data, data + firstPacked), second(data + firstPacked, data + size);
    g_RarState.bDecoded = false;
    Unpack(window, first, firstSize, !(options & 4), false, options & 8);
    if (options & 1) Unpack(window, second, secondSize, true, options & 2, options & 8);
    return 0;
}
