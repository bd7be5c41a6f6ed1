#include "files/rar/Rar_Reader.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "files/rar/Rar_Scramble.h"
#include "files/rar/Rar_State.h"
#include "files/Sys_FileReplace.h"
#include "files/rar/Rar_Unpack.h"
#include "system/Sys_Bytes.h"

RAR_STATE g_RarState;

namespace {

const char kAltMarker[RAR_MARKER_SIZE] = {'V', 'o', 's', 't', 'a', 'j', '!'};

// The scramble marker is looked for among this many first bytes of a file.
#define RAR_SCRAMBLE_SEARCH 257
// A name rule copy holds at most this many characters.
#define RAR_NAME_RULE 512
// At most this many bytes come out of one packed byte: a copy of the
// longest length (260) coded in a single bit.
#define RAR_MAX_RATIO 2080u

// Reads from the archive file; a scrambled archive's bytes are shifted back.
size_t ReadArchive(void* buffer, size_t count) {
    size_t got = fread(buffer, 1, count, g_RarState.pFile);
    if (g_RarState.bScrambled) {
        uint8_t* bytes = static_cast<uint8_t*>(buffer);
        for (size_t i = 0; i < got; i++) bytes[i] = static_cast<uint8_t>(bytes[i] + VELV_SCRAMBLE_ADDEND);
    }
    return got;
}

bool SeekArchive(int64_t position) { return fseeko(g_RarState.pFile, position, SEEK_SET) == 0; }

// Opens the archive, recognises the plain or the scrambled form, reads the
// marker and the main header and stops after it; false for anything else.
bool OpenArchive(const char* path) {
    RAR_STATE& s = g_RarState;
    s.pFile = fopen(path, "rb");
    if (!s.pFile) return false;
    struct stat info;
    if (fstat(fileno(s.pFile), &info) != 0) return false;
    s.nFileSize = info.st_size;

    uint8_t start[RAR_SCRAMBLE_SEARCH];
    size_t got = fread(start, 1, sizeof(start), s.pFile);
    int64_t markerEnd = 0;
    s.bScrambled = got == 0 || start[0] != g_abyRarMarker[0];
    if (s.bScrambled) {
        const void* marker = memchr(start, VELV_SCRAMBLE_MARKER, got);
        if (!marker) return false;
        markerEnd = static_cast<const uint8_t*>(marker) - start + 1;
    }
    if (!SeekArchive(markerEnd)) return false;

    uint8_t marker[RAR_MARKER_SIZE];
    if (ReadArchive(marker, sizeof(marker)) != sizeof(marker)) return false;
    if (memcmp(marker, g_abyRarMarker, sizeof(marker)) != 0 && memcmp(marker, kAltMarker, sizeof(kAltMarker)) != 0)
        return false;
    uint8_t head[RAR_MAIN_HEADER];
    if (ReadArchive(head, sizeof(head)) != sizeof(head)) return false;
    s.wArchiveFlags = SYS_GetWord(head + 3);
    uint16_t headSize = SYS_GetWord(head + 5);
    if (headSize < RAR_MAIN_HEADER) return false;
    return SeekArchive(markerEnd + sizeof(marker) + headSize);
}

void CloseArchive() {
    if (g_RarState.pFile) fclose(g_RarState.pFile);
    g_RarState.pFile = nullptr;
}

void ParseFileHeader(const uint8_t* raw, RAR_FILEHEADER* header) {
    header->dwPackSize = SYS_GetLong(raw + 7);
    header->dwUnpSize = SYS_GetLong(raw + 11);
    header->byHostOS = raw[15];
    header->dwFileCRC = SYS_GetLong(raw + 16);
    header->dwFileTime = SYS_GetLong(raw + 20);
    header->byUnpVer = raw[24];
    header->byMethod = raw[25];
    header->wNameSize = SYS_GetWord(raw + 26);
    header->dwAttr = SYS_GetLong(raw + 28);
}

enum BlockResult { BLOCK_FOUND, BLOCK_END, BLOCK_DAMAGED };

// Reads the block at the current position. A file block also gets its name
// and the place of its data; every block gets the place of the next one.
BlockResult ReadBlock() {
    RAR_STATE& s = g_RarState;
    RAR_FILEHEADER& header = s.Header;
    int64_t blockStart = ftello(s.pFile);
    uint8_t raw[RAR_FILE_HEADER] = {};
    size_t got = ReadArchive(raw, sizeof(raw));
    if (got == 0) return BLOCK_END;
    header.byType = raw[2];
    header.wFlags = SYS_GetWord(raw + 3);
    header.wHeadSize = SYS_GetWord(raw + 5);
    header.szName[0] = '\0';
    if (header.wHeadSize < 7) return BLOCK_DAMAGED;
    s.nNextBlock = blockStart + header.wHeadSize;
    if (header.wFlags & RAR_BLOCK_LONG) s.nNextBlock += SYS_GetLong(raw + 7);
    if (header.byType != RAR_BLOCK_FILE) return BLOCK_FOUND;

    // The data follows the whole header, which may hold more after the
    // name (a comment, extended times).
    ParseFileHeader(raw, &header);
    if (got < sizeof(raw) || header.wHeadSize < RAR_FILE_HEADER + header.wNameSize) return BLOCK_DAMAGED;
    size_t nameSize = header.wNameSize;
    if (ReadArchive(header.szName, nameSize) != nameSize) return BLOCK_DAMAGED;
    header.szName[nameSize] = '\0';
    s.nDataStart = blockStart + header.wHeadSize;
    return BLOCK_FOUND;
}

// The name rule: both path separators become '_', ASCII letters upper case.
void NormalizeName(const char* name, char* out) {
    size_t i = 0;
    for (; i < RAR_NAME_RULE && name[i]; i++) {
        char c = name[i];
        if (c == '\\' || c == '/')
            c = '_';
        else if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        out[i] = c;
    }
    out[i] = '\0';
}

// The member's data as the header describes it must lie in the file, and
// its unpacked size must be one the packed bytes can give.
bool PlausibleMember(const RAR_FILEHEADER& header) {
    if (g_RarState.nDataStart + header.dwPackSize > g_RarState.nFileSize) return false;
    uint64_t most = header.byMethod == RAR_METHOD_STORED
                        ? header.dwPackSize
                        : static_cast<uint64_t>(header.dwPackSize) * RAR_MAX_RATIO + RAR_MAX_RATIO;
    return header.dwUnpSize <= most;
}

// Copies a stored member's bytes to its sink, piece by piece.
void CopyStored() {
    RAR_STATE& s = g_RarState;
    while (s.dwOutputCount < s.Header.dwUnpSize) {
        uint32_t left = s.Header.dwUnpSize - s.dwOutputCount;
        uint32_t got = RAR_ReadPacked(s.abyPiece, left < sizeof(s.abyPiece) ? left : sizeof(s.abyPiece));
        if (!got || !RAR_Output(s.abyPiece, got)) return;
    }
}

// Decodes or copies the current member's data; a member with a sink must
// then give exactly its unpacked size and match its check value.
int ProcessMember() {
    RAR_STATE& s = g_RarState;
    const RAR_FILEHEADER& header = s.Header;
    if (header.byUnpVer < RAR_UNPACK_OLDEST || header.byUnpVer > RAR_UNPACK_VERSION) return RAR_MEMBER_VERSION;
    if (!PlausibleMember(header) || !SeekArchive(s.nDataStart)) return RAR_MEMBER_DAMAGED;

    s.bEncrypted = s.szPassword[0] && (header.wFlags & RAR_FILE_ENCRYPTED) && header.byUnpVer == RAR_UNPACK_VERSION;
    if (s.bEncrypted) {
        if (!s.bHavePasswordKeys) RAR_SetCryptKeys(&s.PasswordKeys, s.szPassword);
        s.bHavePasswordKeys = true;
        s.Cipher = s.PasswordKeys;
    }
    s.dwCarryPos = s.dwCarryLen = 0;
    s.dwPackedLeft = header.dwPackSize;
    s.dwOutputCount = 0;
    s.dwOutputCRC = 0xFFFFFFFFu;
    s.bSinkFailed = false;

    if (header.byMethod == RAR_METHOD_STORED) {
        if (s.pSink) CopyStored();
    } else {
        RAR_Unpack(s.pWindow);
    }
    if (!s.pSink) return RAR_MEMBER_OK;
    if (s.bSinkFailed) return RAR_MEMBER_SINK;
    return s.dwOutputCount == header.dwUnpSize && ~s.dwOutputCRC == header.dwFileCRC ? RAR_MEMBER_OK : RAR_MEMBER_CHECK;
}

void Wipe(void* bytes, size_t size) { SYSFILE_Wipe(bytes, size); }

bool CopyText(char* to, size_t size, const char* text) {
    size_t length = strlen(text);
    if (length >= size) return false;
    memcpy(to, text, length + 1);
    return true;
}

// Starts a reading session: the CRC table, the copies of the password and
// the path, the archive opened, the window made the first time; false when
// any fails.
bool BeginSession(const char* path, const char* password) {
    RAR_STATE& s = g_RarState;
    RAR_InitCRC();
    s.pSink = nullptr;
    s.dwOutputCount = 0;
    s.pFile = nullptr;
    s.bDecoded = false;
    s.bHavePasswordKeys = false;
    s.szPassword[0] = '\0';
    if (password) {
        size_t length = strnlen(password, RAR_MAX_PASSWORD);
        memcpy(s.szPassword, password, length);
        s.szPassword[length] = '\0';
    }
    if (!CopyText(s.szArchive, sizeof(s.szArchive), path) || !OpenArchive(s.szArchive)) return false;
    // One window serves every session: made once, and cleared only as far
    // as it was used (see RAR_Unpack).
    if (!s.pWindow) s.pWindow = static_cast<uint8_t*>(calloc(RAR_WINDOW_SIZE, 1));
    return s.pWindow != nullptr;
}

// Ends it: the password and the keys wiped, the file closed; the window is
// kept for the next session.
void EndSession() {
    RAR_STATE& s = g_RarState;
    Wipe(s.szPassword, sizeof(s.szPassword));
    Wipe(&s.Cipher, sizeof(s.Cipher));
    Wipe(&s.PasswordKeys, sizeof(s.PasswordKeys));
    Wipe(s.abyCarry, sizeof(s.abyCarry));
    s.pSink = nullptr;
    CloseArchive();
}

RAR_MEMBERINFO MemberInfo(const RAR_FILEHEADER& h) {
    return {h.szName,   h.wFlags,   h.dwPackSize, h.dwUnpSize,  h.dwFileCRC,
            h.byUnpVer, h.byMethod, h.byHostOS,   h.dwFileTime, h.dwAttr};
}

// Reads every block from the current position to the end of the file and
// calls visit for each (false from it ends the walk); RAR_LIST_DAMAGED when
// a block cannot be right or reaches past the end of the file.
template <typename VISIT>
int WalkBlocks(VISIT visit) {
    RAR_STATE& s = g_RarState;
    for (;;) {
        BlockResult block = ReadBlock();
        if (block == BLOCK_END) return RAR_LIST_OK;
        if (block == BLOCK_DAMAGED) return RAR_LIST_DAMAGED;
        if (!visit()) return RAR_LIST_OK;
        if (s.nNextBlock > s.nFileSize) return RAR_LIST_DAMAGED;
        if (!SeekArchive(s.nNextBlock)) return RAR_LIST_OK;
    }
}

// The walk's part for one file block: decodes it when it is wanted or a
// solid archive needs it, and reports on it when wanted; false ends the
// walk. *blocked becomes the outcome of every later member once the engine
// could read no further.
bool WalkMember(const RAR_WALK& walk, bool solid, int* blocked) {
    RAR_STATE& s = g_RarState;
    RAR_MEMBERINFO info = MemberInfo(s.Header);
    int wanted = walk.Member(info, walk.user);
    if (wanted < 0) return false;
    int result = *blocked;
    bool named = strlen(s.Header.szName) <= RAR_MAX_NAME;
    if (result == RAR_MEMBER_OK && ((wanted && named) || solid)) {
        // Outside a solid archive every member is read as if it were the only one.
        if (!solid) s.bDecoded = false;
        s.pSink = wanted && named ? walk.Data : nullptr;
        s.pSinkUser = walk.user;
        result = ProcessMember();
        s.pSink = nullptr;
        if (solid && (result == RAR_MEMBER_VERSION || result == RAR_MEMBER_DAMAGED)) *blocked = RAR_MEMBER_AFTERFAILED;
    }
    if (result == RAR_MEMBER_OK && !named) result = RAR_MEMBER_NAME;
    if (wanted) walk.Result(info, result, walk.user);
    return true;
}

// The engine's extraction is a walk that wants the first member of the
// requested name and collects its bytes in one buffer.
struct RAR_EXTRACTION {
    const char* pszMember;
    bool bFound;
    uint32_t dwSize;  // the member's unpacked size
    uint8_t* pOutput;
    uint32_t dwCount;
    int nResult;
};

int ExtractWanted(const RAR_MEMBERINFO& info, void* user) {
    RAR_EXTRACTION* x = static_cast<RAR_EXTRACTION*>(user);
    if (x->bFound) return -1;
    if (!RAR_SameMember(info.pszName, x->pszMember)) return 0;
    x->bFound = true;
    x->dwSize = info.dwUnpSize;
    // A member too large for memory is refused before its buffer is made.
    return info.dwUnpSize > RAR_MAX_EXTRACT ? -1 : 1;
}

// The buffer is made once the walk has found the member's size one its
// packed bytes can give (it checks that before any bytes come); one byte
// at least, so that an empty member has a buffer too.
bool MakeOutput(RAR_EXTRACTION* x) {
    if (!x->pOutput) x->pOutput = static_cast<uint8_t*>(malloc(x->dwSize ? x->dwSize : 1));
    return x->pOutput != nullptr;
}

int ExtractData(const uint8_t* data, uint32_t count, void* user) {
    RAR_EXTRACTION* x = static_cast<RAR_EXTRACTION*>(user);
    if (!MakeOutput(x) || count > x->dwSize - x->dwCount) return 0;
    memcpy(x->pOutput + x->dwCount, data, count);
    x->dwCount += count;
    return 1;
}

void ExtractResult(const RAR_MEMBERINFO&, int result, void* user) {
    static_cast<RAR_EXTRACTION*>(user)->nResult = result;
}

}  // namespace

int RAR_SameMember(const char* stored, const char* requested) {
    char a[RAR_NAME_RULE + 1], b[RAR_NAME_RULE + 1];
    NormalizeName(stored, a);
    NormalizeName(requested, b);
    return strcmp(a, b) == 0;
}

int RAR_ExtractMember(uint8_t** data, uint32_t* size, const char* member, const char* path, const char* password) {
    *data = nullptr;
    *size = 0;
    if (strlen(member) > RAR_MAX_NAME) return 0;
    RAR_EXTRACTION x = {member, false, 0, nullptr, 0, RAR_MEMBER_CHECK};
    RAR_WalkArchive(path, password, RAR_WALK{ExtractWanted, ExtractData, ExtractResult, &x});
    if (x.nResult != RAR_MEMBER_OK || !MakeOutput(&x)) {
        free(x.pOutput);
        return 0;
    }
    *data = x.pOutput;
    *size = x.dwSize;
    return 1;
}

bool RAR_Output(const uint8_t* data, uint32_t count) {
    RAR_STATE& s = g_RarState;
    if (!s.pSink(data, count, s.pSinkUser)) {
        s.bSinkFailed = true;
        return false;
    }
    s.dwOutputCRC = RAR_UpdateCRC(s.dwOutputCRC, data, count);
    s.dwOutputCount += count;
    return true;
}

int RAR_WalkArchive(const char* path, const char* password, const RAR_WALK& walk) {
    RAR_STATE& s = g_RarState;
    int result = RAR_LIST_NOTARCHIVE;
    if (BeginSession(path, password)) {
        bool solid = s.wArchiveFlags & RAR_ARCHIVE_SOLID;
        int blocked = RAR_MEMBER_OK;
        result = WalkBlocks([&] {
            if (s.Header.byType == RAR_BLOCK_SUB) blocked = RAR_MEMBER_SUBBLOCK;
            return s.Header.byType != RAR_BLOCK_FILE || WalkMember(walk, solid, &blocked);
        });
    }
    EndSession();
    return result;
}

uint32_t RAR_ReadPacked(void* buffer, uint32_t count) {
    RAR_STATE& s = g_RarState;
    if (count > s.dwPackedLeft) count = s.dwPackedLeft;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint32_t done = 0;
    if (!s.bEncrypted) {
        done = static_cast<uint32_t>(ReadArchive(out, count));
    } else {
        // Whole blocks straight into the buffer; a block that is needed only
        // in part is decrypted aside and handed out over the next calls.
        while (done < count) {
            if (s.dwCarryPos < s.dwCarryLen) {
                uint32_t n = count - done < s.dwCarryLen - s.dwCarryPos ? count - done : s.dwCarryLen - s.dwCarryPos;
                memcpy(out + done, s.abyCarry + s.dwCarryPos, n);
                s.dwCarryPos += n;
                done += n;
                continue;
            }
            uint32_t whole = (count - done) & ~(RAR_CRYPT_BLOCK - 1u);
            if (whole) {
                uint32_t got = static_cast<uint32_t>(ReadArchive(out + done, whole));
                RAR_DecryptBlocks(&s.Cipher, out + done, got / RAR_CRYPT_BLOCK);
                done += got;
                if (got < whole) break;
                continue;
            }
            memset(s.abyCarry, 0, sizeof(s.abyCarry));
            if (ReadArchive(s.abyCarry, sizeof(s.abyCarry)) == 0) break;
            RAR_DecryptBlock(&s.Cipher, s.abyCarry);
            s.dwCarryPos = 0;
            s.dwCarryLen = sizeof(s.abyCarry);
        }
    }
    // A short read means the file ended: nothing more will come.
    s.dwPackedLeft = done < count ? 0 : s.dwPackedLeft - done;
    return done;
}

int RAR_ListMembers(const char* path, void (*member)(const RAR_MEMBERINFO& info, void* user), void* user) {
    RAR_STATE& s = g_RarState;
    RAR_InitCRC();
    s.pFile = nullptr;
    int result = RAR_LIST_NOTARCHIVE;
    if (OpenArchive(path))
        result = WalkBlocks([&] {
            if (s.Header.byType == RAR_BLOCK_FILE) member(MemberInfo(s.Header), user);
            return true;
        });
    CloseArchive();
    return result;
}
