// The RAR 2.x archive reader: extracts one member of an archive (plain or
// scrambled) into a new memory buffer, decrypting RAR 2.0 encryption and
// decompressing RAR 2.0 data, and accepts it only if its CRC-32 matches.
#pragma once

#include <cstdint>

// Limits of the reader's copies; longer names are refused, longer passwords
// cut. A member name is at most RAR_MAX_NAME bytes for the writer too; a
// stored name past it is read whole (it may take a block header's room) so
// that it can be reported, and it never names a member.
#define RAR_MAX_NAME 259
#define RAR_MAX_STORED_NAME (0xFFFF - 32)
#define RAR_MAX_PATH 255
#define RAR_MAX_PASSWORD 255

// The largest member RAR_ExtractMember takes into memory: a picture plane
// holds at most 256 MB and its file little more, and a soundtrack of that
// size plays for hours. A member that declares more is refused before
// anything is allocated for it; a walk passes any size on piece by piece.
#define RAR_MAX_EXTRACT ((256u << 20) + (1u << 20))

// Extracts member of the archive at path (the first of that name), as a
// walk that wants that member alone. On success returns 1, *data is a
// new malloc'ed buffer of exactly the member's unpacked bytes (the caller
// frees it) and *size their count; on failure returns 0, *data is null and
// *size 0. The password may be null or empty for unprotected members.
int RAR_ExtractMember(uint8_t** data, uint32_t* size, const char* member, const char* path, const char* password);

// Reads up to count bytes of the current member's packed data (descrambled
// and decrypted), never more than remain; the number of bytes delivered,
// 0 once the member is used up.
uint32_t RAR_ReadPacked(void* buffer, uint32_t count);

// The name rule: 1 when a stored name and a requested name name the same
// member (both path separators count as '_', ASCII letters without case).
int RAR_SameMember(const char* stored, const char* requested);

// One file block of an archive, as a listing sees it.
struct RAR_MEMBERINFO {
    const char* pszName;
    uint16_t wFlags;
    uint32_t dwPackSize;
    uint32_t dwUnpSize;
    uint32_t dwFileCRC;
    uint8_t byUnpVer;
    uint8_t byMethod;
    uint8_t byHostOS;
    uint32_t dwFileTime;  // DOS form, local time
    uint32_t dwAttr;
};

enum {
    RAR_LIST_OK = 1,          // every block read, up to the end of the file
    RAR_LIST_NOTARCHIVE = 0,  // cannot be opened, or neither marker nor main header
    RAR_LIST_DAMAGED = -1,    // a block that cannot be right; the members before it were listed
};

// Walks every block of the archive at path and calls member for each file
// block, in archive order, with its whole name. Sub-blocks and other blocks
// are passed over.
int RAR_ListMembers(const char* path, void (*member)(const RAR_MEMBERINFO& info, void* user), void* user);

// Receives a member's bytes in order, in pieces of at most the 1 MB window;
// returns 0 to end the member (it then fails).
typedef int (*RAR_SINK)(const uint8_t* data, uint32_t count, void* user);

// How one member of a walk came out.
enum {
    RAR_MEMBER_OK,
    RAR_MEMBER_VERSION,      // unpack version outside 13 to 20
    RAR_MEMBER_DAMAGED,      // its header points outside the file or promises more than the data can give
    RAR_MEMBER_CHECK,        // the bytes do not match the check value (damage or a wrong password)
    RAR_MEMBER_SINK,         // the sink refused the bytes
    RAR_MEMBER_SUBBLOCK,     // after a sub-block, where the engine stops reading
    RAR_MEMBER_AFTERFAILED,  // in a solid archive, after a member that could not be decoded
    RAR_MEMBER_NAME,         // its name is longer than RAR_MAX_NAME bytes (decoded only for those after it)
};

// What a walk does with each file block: Member says whether it is wanted
// (1: its bytes then go to Data and Result tells how it came out; 0: not
// wanted; negative: the walk ends before it). In a solid archive the
// members that are not wanted are decoded all the same.
struct RAR_WALK {
    int (*Member)(const RAR_MEMBERINFO& info, void* user);
    RAR_SINK Data;
    void (*Result)(const RAR_MEMBERINFO& info, int result, void* user);
    void* user;
};

// Reads the archive at path once from start to end, member by member,
// carrying the solid state along; a wanted member whose name is past the
// limit gets no Data and the result RAR_MEMBER_NAME. Returns one of RAR_LIST_OK,
// RAR_LIST_NOTARCHIVE, RAR_LIST_DAMAGED.
int RAR_WalkArchive(const char* path, const char* password, const RAR_WALK& walk);
