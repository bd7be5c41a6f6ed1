// CPackFile: the engine's own archive. One host file holds a 268-byte
// header, the data of its elements one after another, and a zlib-compressed
// table of element records (followed by its compressed length) after the
// farthest element. Operations return 1 or 0; a failure keeps its code and
// text for GetErrorText.
//
// Changes never touch the set on disk: new data goes after the table on
// disk, the new table after the new data, and the header, written last,
// switches to the new set. One writer at a time holds an exclusive lock on
// the archive; an object that finds it taken reads the archive as last
// written and cannot change it.
#pragma once

#include <cstdint>
#include <cstdio>

#define PACK_HEADER_SIZE 268
#define PACK_VERSION 0x10000u
#define PACK_DESCRIPTION_SIZE 256
#define PACK_PATH_SIZE 256

// Element flags.
#define PACKELM_DATA 0x2     // the element has data in the file
#define PACKELM_DELETED 0x4  // waits for the next compaction

// Archive flags.
#define PACK_READONLY 0x1  // opened for reading only
#define PACK_COMPACT 0x2   // deleted elements wait for compaction
#define PACK_CHANGED 0x4   // header and table must be written back
#define PACK_LOCKED 0x8    // this object holds the writer's lock

enum {
    PACKERR_ERROR = 0,
    PACKERR_OK = 1,
    PACKERR_MEMORY = 2,
    PACKERR_NOFILE = 3,
    PACKERR_NODIR = 4,
    PACKERR_EXISTS = 5,
    PACKERR_CREATE = 6,
    PACKERR_OPEN = 7,
    PACKERR_DESCRIPTION = 8,
    PACKERR_VERSION = 9,
    PACKERR_ZBUFFER = 10,
    PACKERR_ZSTREAM = 11,
    PACKERR_ZDATA = 12,
    PACKERR_UNDEFINED = 13,
};

// One element record as the table stores it (little-endian).
struct PACK_ELEMENT {
    uint32_t dwSize;
    uint32_t dwOffset;
    uint32_t dwFlags;
    uint8_t abyReserved[272];
};
static_assert(sizeof(PACK_ELEMENT) == 284, "element records are 284 bytes");

// Called after each step of a writer (the archive opened by Load, and each
// step that writes to it), with the step's name; null by default. Lets a
// test stop a writer between two steps.
extern void (*g_pfnPackWriteStep)(const char* step);

class CPackFile {
public:
    CPackFile();
    virtual ~CPackFile();
    CPackFile(const CPackFile&) = delete;
    CPackFile& operator=(const CPackFile&) = delete;

    // Opens path for binary reading and updating; reads nothing. mode is not used.
    int Open(const char* path, int mode);
    // Opens path for reading only: nothing can be changed or written back.
    int OpenForReading(const char* path);
    // Writes a changed archive back, releases the table, closes the file.
    void Close();

    const char* GetErrorText();
    int GetLastError() const { return m_nLastError; }
    // Code 1 only records success. Any other code (zlib results are
    // translated) sets the text "%s -> %s" with the code's text and the
    // formatted detail, or the code's text alone without one; returns 0.
    int SetError(int code, const char* format = nullptr, ...) __attribute__((format(printf, 3, 4)));

    int WriteHeader(FILE* file);
    int WriteElmHeader(FILE* file);
    int RemoveElement(int index);
    int RemoveDeletedFiles();

    // A new, empty archive at path (which must not exist yet).
    int Create(const char* path, const char* description);
    // Opens an existing archive at path for updating and reads its header and
    // table; the header must carry this version and description.
    int Load(const char* path, const char* description);
    // Appends an element with these bytes; they are written at once, the
    // table and the header when the archive is closed.
    int AddElement(const void* data, uint32_t size);
    // Reads element index whole into buffer (its dwSize bytes).
    int ReadElement(int index, void* buffer);
    // Marks element index deleted; Close compacts the archive.
    int DeleteElement(int index);

    int GetElementCount() const { return m_nElements; }
    // Record index, or null outside the table.
    const PACK_ELEMENT* GetElement(int index) const;

private:
    FILE* OpenStream(const char* path, const char* mode, uint8_t flags);
    bool CheckIndex(int index, const char* operation);
    bool CanChange(const char* operation);
    void FindFarthest();
    uint32_t TablePosition() const;
    void RemoveLeftTemps(const char* target);
    FILE* OpenTemp(const char* target, char* name);
    bool CopyLiveElements(FILE* temp);
    void RestoreTable(PACK_ELEMENT* saved, int count);
    int ReadHeaderAndTable(const char* path, const char* description);
    bool FindTable(int64_t fileSize, uint8_t* table, uint32_t tableSize);
    void TakeLock(const char* path);
    void AnchorTable();
    int WriteBack();

    int m_nLastError;
    int m_nElements;
    uint8_t* m_pHeader;
    PACK_ELEMENT* m_pElements;
    PACK_ELEMENT* m_pLastElement;
    PACK_ELEMENT* m_pFarthest;
    uint8_t m_byFlags;
    char m_szDescription[PACK_DESCRIPTION_SIZE];
    char m_szArchivePath[PACK_PATH_SIZE];
    FILE* m_pFile;
    // 0 and -1 from construction on; nothing reads them.
    [[maybe_unused]] int32_t m_nReserved0;
    [[maybe_unused]] int32_t m_nReserved1;
    // Where the table of the set on disk lies: [start, end).
    uint32_t m_dwTableStart;
    uint32_t m_dwTableEnd;
};
