// Checked memory. Each block carries a 32-bit marker directly in front of
// the caller's memory. The marker sits at the end of a 48-byte block header:
// the caller's memory keeps the heap's 16-byte alignment on 64-bit hosts, and
// the marker lies past the words the C library's heap writes into a block it
// takes back, so a second release is still recognised. The log reports the
// requested size plus the 4 marker bytes.
#include <cstdlib>
#include <cstring>

#include "system/System.h"

namespace {

const size_t kHeader = 48;
const uint32_t kMarkerBytes = 4;

const char* NameOf(const char* file) { return file ? file : "NULL"; }

unsigned long AddressOf(const void* block) { return static_cast<unsigned long>(reinterpret_cast<uintptr_t>(block)); }

}  // namespace

void* SYS_SafeMalloc(uint32_t size, const char* file, int line) { return SYS_SafeMallocAs(size, size, file, line); }

void* SYS_SafeMallocAs(uint32_t size, uint32_t loggedSize, const char* file, int line) {
    unsigned char* block = static_cast<unsigned char*>(malloc(kHeader + size));
    if (!block) {
        SYS_ErrorPrompt("SYS_SafeMalloc: Out of memory on %u bytes in %s, Line %d", loggedSize + kMarkerBytes,
                        NameOf(file), line);
        return nullptr;
    }
    SYS_Log("Allocating %u bytes 0x%lX", loggedSize + kMarkerBytes, AddressOf(block));
    uint32_t marker = SYS_MEM_ALLOCATED;
    memcpy(block + kHeader - kMarkerBytes, &marker, kMarkerBytes);
    return block + kHeader;
}

void SYS_SafeFree(void* pointerVariable, const char* file, int line) {
    unsigned char* pointer;
    memcpy(&pointer, pointerVariable, sizeof(pointer));
    if (!pointer) {
        SYS_ErrorPrompt("SYS_SafeFree: Attempt to free null pointer in %s, Line %d", NameOf(file), line);
        return;
    }
    uint32_t marker;
    memcpy(&marker, pointer - kMarkerBytes, kMarkerBytes);
    if (marker != SYS_MEM_ALLOCATED) {
        if (marker == SYS_MEM_RELEASED)
            SYS_ErrorPrompt("SYS_SafeFree: Attempt to free pointer twice in %s, Line %d", NameOf(file), line);
        else
            SYS_ErrorPrompt("SYS_SafeFree: Attempt to free non-SafeMalloc'ed pointer in %s, Line %d", NameOf(file),
                            line);
        return;
    }
    marker = SYS_MEM_RELEASED;
    memcpy(pointer - kMarkerBytes, &marker, kMarkerBytes);
    unsigned char* block = pointer - kHeader;
    SYS_Log("Free memory 0x%lX", AddressOf(block));
    free(block);
    unsigned char* none = nullptr;
    memcpy(pointerVariable, &none, sizeof(none));
}
