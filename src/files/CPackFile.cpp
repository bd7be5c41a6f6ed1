#include "files/CPackFile.h"

#include <sys/stat.h>
#include <zlib.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "files/Sys_FileReplace.h"
#include "system/Sys_Bytes.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "records are stored as they lie in memory");

namespace {

const char* const kErrorTexts[] = {
    "Error occured",
    "All is ok",
    "Can't allocate memory",
    "File not found",
    "Directory not found",
    "File already exist",
    "Can't create file",
    "Can't open file",
    "Wrong description",
    "Wrong version",
    "Can't compress/decompress , buffer error",
    "Can't compress/decompress , stream error",
    "Can't compress/decompress , data corrupted",
    "Undefined error",
};

#define PACK_ERROR_TEXT 1024
// Draws of a temporary name before a compaction gives up.
#define PACK_TEMP_DRAWS 65536
// The element table lies in at most this much of a file, so a count that
// needs more is damage. zlib packs at most about 1032 to 1.
#define PACK_MAX_INFLATE 1100u

char g_szPackError[PACK_ERROR_TEXT];

void Step(const char* step) {
    if (g_pfnPackWriteStep) g_pfnPackWriteStep(step);
}

int TranslateError(int code) {
    switch (code) {
        case Z_BUF_ERROR:
            return PACKERR_ZBUFFER;
        case Z_MEM_ERROR:
            return PACKERR_MEMORY;
        case Z_DATA_ERROR:
            return PACKERR_ZDATA;
        case Z_STREAM_ERROR:
            return PACKERR_ZSTREAM;
        default:
            return code >= PACKERR_ERROR && code <= PACKERR_UNDEFINED ? code : PACKERR_UNDEFINED;
    }
}

bool IsLive(const PACK_ELEMENT& element) {
    return (element.dwFlags & PACKELM_DATA) && !(element.dwFlags & PACKELM_DELETED);
}

bool FileExists(const char* path) {
    struct stat info;
    return stat(path, &info) == 0;
}

bool CanRead(const char* path) {
    FILE* file = fopen(path, "rb");
    if (file) fclose(file);
    return file != nullptr;
}

// The directory part of path exists (a path without one lies in the
// current directory).
bool DirectoryExists(const char* path) {
    const char* slash = strrchr(path, '/');
    if (!slash) return true;
    char directory[PACK_PATH_SIZE];
    size_t length = slash == path ? 1 : static_cast<size_t>(slash - path);
    if (length >= sizeof(directory)) return false;
    memcpy(directory, path, length);
    directory[length] = '\0';
    struct stat info;
    return stat(directory, &info) == 0 && S_ISDIR(info.st_mode);
}

bool WriteAt(FILE* file, int64_t position, const void* data, size_t size) {
    return fseeko(file, position, SEEK_SET) == 0 && fwrite(data, 1, size, file) == size;
}

bool ReadAt(FILE* file, int64_t position, void* data, size_t size) {
    return fseeko(file, position, SEEK_SET) == 0 && fread(data, 1, size, file) == size;
}

// Whatever was written before is on the disk.
bool Sync(FILE* file) { return SYSFILE_Sync(file); }

bool LooksLikeZlib(const uint8_t* bytes) {
    return (bytes[0] & 0x0F) == Z_DEFLATED && (bytes[0] >> 4) <= 7 && !(bytes[1] & 0x20) &&
           (bytes[0] << 8 | bytes[1]) % 31 == 0;
}

// Inflates a table of exactly tableSize bytes from start; true when its
// compressed length follows it, which *consumed receives.
bool InflateTableAt(FILE* file, int64_t start, uint8_t* table, uint32_t tableSize, uint32_t* consumed) {
    if (fseeko(file, start, SEEK_SET) != 0) return false;
    z_stream stream = {};
    if (inflateInit(&stream) != Z_OK) return false;
    stream.next_out = table;
    stream.avail_out = tableSize;
    uint8_t input[4096];
    int status = Z_OK;
    while (status == Z_OK) {
        if (stream.avail_in == 0) {
            size_t got = fread(input, 1, sizeof(input), file);
            if (got == 0) break;
            stream.next_in = input;
            stream.avail_in = static_cast<uInt>(got);
        }
        // With the output full, a stream that goes on ends in Z_BUF_ERROR.
        status = inflate(&stream, Z_NO_FLUSH);
    }
    *consumed = static_cast<uint32_t>(stream.total_in);
    bool whole = status == Z_STREAM_END && stream.total_out == tableSize;
    inflateEnd(&stream);
    uint8_t length[4];
    return whole && ReadAt(file, start + *consumed, length, 4) && SYS_GetLong(length) == *consumed;
}

}  // namespace

void (*g_pfnPackWriteStep)(const char* step) = nullptr;

CPackFile::CPackFile()
    : m_nLastError(PACKERR_OK),
      m_nElements(0),
      m_pHeader(static_cast<uint8_t*>(calloc(1, PACK_HEADER_SIZE))),
      m_pElements(nullptr),
      m_pLastElement(nullptr),
      m_pFarthest(nullptr),
      m_byFlags(0),
      m_szDescription(),
      m_szArchivePath(),
      m_pFile(nullptr),
      m_nReserved0(0),
      m_nReserved1(-1),
      m_dwTableStart(PACK_HEADER_SIZE),
      m_dwTableEnd(PACK_HEADER_SIZE) {}

CPackFile::~CPackFile() {
    Close();
    free(m_pHeader);
}

// ---------------------------------------------------------------------------
// Errors

const char* CPackFile::GetErrorText() { return g_szPackError; }

int CPackFile::SetError(int code, const char* format, ...) {
    if (code == PACKERR_OK) {
        m_nLastError = PACKERR_OK;
        return 1;
    }
    code = TranslateError(code);
    m_nLastError = code;
    if (!format) {
        snprintf(g_szPackError, sizeof(g_szPackError), "%s", kErrorTexts[code]);
        return 0;
    }
    // The code's text is short; the detail fills what is left of the buffer.
    int prefix = snprintf(g_szPackError, sizeof(g_szPackError), "%s -> ", kErrorTexts[code]);
    va_list args;
    va_start(args, format);
    vsnprintf(g_szPackError + prefix, sizeof(g_szPackError) - prefix, format, args);
    va_end(args);
    return 0;
}

// ---------------------------------------------------------------------------
// Opening and closing

FILE* CPackFile::OpenStream(const char* path, const char* mode, uint8_t flags) {
    Close();
    m_pFile = SYSFILE_OpenShared(path, mode);
    if (!m_pFile) {
        SetError(PACKERR_OPEN, "%s", path);
        return nullptr;
    }
    m_byFlags = flags;
    return m_pFile;
}

int CPackFile::Open(const char* path, int) { return OpenStream(path, "r+b", 0) ? 1 : 0; }

int CPackFile::OpenForReading(const char* path) { return OpenStream(path, "rb", PACK_READONLY) ? 1 : 0; }

void CPackFile::Close() {
    if (!m_pFile) return;
    if ((m_byFlags & PACK_CHANGED) && !(m_byFlags & PACK_READONLY)) {
        if (m_byFlags & PACK_COMPACT)
            RemoveDeletedFiles();
        else
            WriteBack();
    }
    free(m_pElements);
    m_pElements = m_pLastElement = m_pFarthest = nullptr;
    m_nElements = 0;
    fclose(m_pFile);
    m_pFile = nullptr;
    m_szArchivePath[0] = '\0';
    m_byFlags &= static_cast<uint8_t>(~(PACK_READONLY | PACK_CHANGED | PACK_LOCKED));
}

// Only the holder of the lock may change the archive. A file that was
// replaced (by a compaction) after it was opened is not the archive any more.
void CPackFile::TakeLock(const char* path) {
    if (!SYSFILE_TryLock(m_pFile)) return;
    if (!SYSFILE_SameFile(m_pFile, path)) {
        SYSFILE_Unlock(m_pFile);
        return;
    }
    m_byFlags |= PACK_LOCKED;
}

// ---------------------------------------------------------------------------
// Header and element table

int CPackFile::WriteHeader(FILE* file) {
    if (!file) return SetError(PACKERR_UNDEFINED, "CPackFile::WriteHeader(f) -> f not opened");
    if (!m_pHeader) return SetError(PACKERR_MEMORY, "CPackFile::WriteHeader(f)");
    int64_t position = ftello(file);
    memset(m_pHeader + 8, 0, PACK_DESCRIPTION_SIZE);
    memcpy(m_pHeader + 8, m_szDescription, strnlen(m_szDescription, PACK_DESCRIPTION_SIZE));
    SYS_PutLong(m_pHeader, PACK_HEADER_SIZE);
    SYS_PutLong(m_pHeader + 4, PACK_VERSION);
    SYS_PutLong(m_pHeader + 264, static_cast<uint32_t>(m_nElements));
    bool written = WriteAt(file, 0, m_pHeader, PACK_HEADER_SIZE) && fflush(file) == 0;
    if (position >= 0) fseeko(file, position, SEEK_SET);
    if (!written) return SetError(PACKERR_UNDEFINED, "CPackFile::WriteHeader(f) -> Can't write");
    Step("header");
    return 1;
}

uint32_t CPackFile::TablePosition() const {
    return m_pFarthest ? m_pFarthest->dwOffset + m_pFarthest->dwSize : PACK_HEADER_SIZE;
}

int CPackFile::WriteElmHeader(FILE* file) {
    if (!file) return SetError(PACKERR_UNDEFINED, "CPackFile::WriteElmHeader(f) -> f not opened");
    if (!m_nElements || !m_pElements) return 1;
    uLong size = static_cast<uLong>(m_nElements) * sizeof(PACK_ELEMENT);
    uLongf packedSize = size + size * 5 / 100 + 12;
    auto* packed = static_cast<Bytef*>(malloc(packedSize));
    if (!packed) return SetError(PACKERR_MEMORY, "CPackFile::WriteElmHeader()");
    int status = compress(packed, &packedSize, reinterpret_cast<const Bytef*>(m_pElements), size);
    if (status != Z_OK) {
        free(packed);
        return SetError(status, "CPackFile::WriteElmHeader()");
    }
    uint8_t length[4];
    SYS_PutLong(length, static_cast<uint32_t>(packedSize));
    uint32_t start = TablePosition();
    bool written = WriteAt(file, start, packed, packedSize) && fwrite(length, 1, 4, file) == 4 && fflush(file) == 0;
    free(packed);
    if (!written) return SetError(PACKERR_UNDEFINED, "CPackFile::WriteElmHeader() -> Can't write");
    m_dwTableStart = start;
    m_dwTableEnd = start + static_cast<uint32_t>(packedSize) + 4;
    Step("element table");
    return 1;
}

// A table that would start inside the one on disk (only empty elements were
// added) is moved after it: the last element, an empty one, is marked as
// having its (zero) bytes there, so it places the table.
void CPackFile::AnchorTable() {
    if (TablePosition() >= m_dwTableEnd || !m_pLastElement || m_pLastElement->dwSize || m_pLastElement->dwFlags) return;
    m_pLastElement->dwOffset = m_dwTableEnd;
    m_pLastElement->dwFlags = PACKELM_DATA;
    FindFarthest();
}

// Writes the table after the new data and then the header, which makes it
// the archive's set. An old table with as many records as the new one would
// still be found first, so it is wiped.
int CPackFile::WriteBack() {
    uint32_t oldStart = m_dwTableStart, oldEnd = m_dwTableEnd;
    bool sameCount = SYS_GetLong(m_pHeader + 264) == static_cast<uint32_t>(m_nElements);
    AnchorTable();
    if (!WriteElmHeader(m_pFile)) return 0;
    if (!Sync(m_pFile)) return SetError(PACKERR_UNDEFINED, "CPackFile::WriteElmHeader() -> Can't write");
    if (!WriteHeader(m_pFile)) return 0;
    if (!sameCount || oldEnd <= oldStart || oldStart == m_dwTableStart) return 1;
    const uint8_t wipe[2] = {0, 0};
    if (!WriteAt(m_pFile, oldStart, wipe, sizeof(wipe)) || fflush(m_pFile) != 0)
        return SetError(PACKERR_UNDEFINED, "CPackFile::WriteElmHeader() -> Can't write");
    Step("old table");
    return 1;
}

void CPackFile::FindFarthest() {
    m_pFarthest = nullptr;
    for (int i = 0; i < m_nElements; i++)
        if (IsLive(m_pElements[i]) && (!m_pFarthest || m_pElements[i].dwOffset > m_pFarthest->dwOffset))
            m_pFarthest = &m_pElements[i];
}

const PACK_ELEMENT* CPackFile::GetElement(int index) const {
    return index >= 0 && index < m_nElements ? &m_pElements[index] : nullptr;
}

bool CPackFile::CheckIndex(int index, const char* operation) {
    if (!m_nElements || !m_pElements || !m_pFile) return SetError(PACKERR_UNDEFINED, "CPackFile::%s()", operation);
    if (index < 0 || index >= m_nElements)
        return SetError(PACKERR_UNDEFINED, "CPackFile::%s(%d) -> Behind limit of %d", operation, index, m_nElements);
    return true;
}

int CPackFile::RemoveElement(int index) {
    if (!CheckIndex(index, "RemoveElement")) return 0;
    if (m_nElements == 1) {
        free(m_pElements);
        m_pElements = m_pLastElement = m_pFarthest = nullptr;
        m_nElements = 0;
        return 1;
    }
    auto* table = static_cast<PACK_ELEMENT*>(malloc((m_nElements - 1) * sizeof(PACK_ELEMENT)));
    if (!table) return SetError(PACKERR_MEMORY, "CPackFile::RemoveElement()");
    memcpy(table, m_pElements, index * sizeof(PACK_ELEMENT));
    memcpy(table + index, m_pElements + index + 1, (m_nElements - index - 1) * sizeof(PACK_ELEMENT));
    free(m_pElements);
    m_pElements = table;
    m_nElements--;
    m_pLastElement = &m_pElements[m_nElements - 1];
    FindFarthest();
    return 1;
}

// ---------------------------------------------------------------------------
// Compaction

namespace {

// The temporary name of a compaction of the file at path: the path with
// "$" and two letters in place of the three characters after the first
// dot of its file name (a name without a dot gets them appended after
// one); *letters receives where the two letters go. False when it does
// not fit.
bool TempPattern(const char* path, char* name, size_t* letters) {
    const char* slash = strrchr(path, '/');
    const char* fileName = slash ? slash + 1 : path;
    const char* dot = strchr(fileName, '.');
    size_t keep = dot ? static_cast<size_t>(dot - path) + 1 : strlen(path);
    if (keep + 4 > PACK_PATH_SIZE) return false;
    memcpy(name, path, keep);
    if (!dot) name[keep++] = '.';
    size_t tail = 0;
    if (dot) {
        // What follows the three replaced characters stays.
        size_t after = strlen(dot + 1);
        tail = after > 3 ? after - 3 : 0;
        if (keep + 3 + tail >= PACK_PATH_SIZE) return false;
        memcpy(name + keep + 3, dot + 4, tail);
    }
    name[keep + 3 + tail] = '\0';
    name[keep] = '$';
    name[keep + 1] = name[keep + 2] = 'a';
    *letters = keep + 1;
    return true;
}

// A compaction's temporary file that its writer left: a regular file of
// this user that holds data and no one holds a lock on (a compaction locks
// its file before it writes to it), whose header is still empty or is a
// whole one of this archive. An empty file may be one whose writer is
// about to lock it, and stays.
bool IsLeftTemp(const char* name, const char* target, const char* description) {
    FILE* file = SYSFILE_OpenOwnFile(name);
    if (!file) return false;
    uint8_t header[PACK_HEADER_SIZE] = {};
    bool left = !SYSFILE_SameFile(file, target) && SYSFILE_TryLock(file);
    if (left) {
        left = fseeko(file, 0, SEEK_END) == 0 && ftello(file) > PACK_HEADER_SIZE &&
               ReadAt(file, 0, header, PACK_HEADER_SIZE);
        bool empty = left;
        for (size_t i = 0; empty && i < PACK_HEADER_SIZE; i++) empty = header[i] == 0;
        bool whole = SYS_GetLong(header) == PACK_HEADER_SIZE && SYS_GetLong(header + 4) == PACK_VERSION &&
                     strncmp(reinterpret_cast<const char*>(header + 8), description, PACK_DESCRIPTION_SIZE) == 0;
        left = left && (empty || whole);
    }
    fclose(file);
    return left;
}

}  // namespace

// Removes every temporary file that a compaction of this archive left
// behind (its writer was killed). Only the holder of the archive's lock
// compacts, so none of them is being written.
void CPackFile::RemoveLeftTemps(const char* target) {
    char name[PACK_PATH_SIZE];
    size_t at;
    if (!TempPattern(target, name, &at) || !FileExists(target)) return;
    for (char first = 'a'; first < 'a' + 25; first++)
        for (char second = 'a'; second < 'a' + 25; second++) {
            name[at] = first;
            name[at + 1] = second;
            if (IsLeftTemp(name, target, m_szDescription)) remove(name);
        }
}

// Draws free temporary names for the file at target and creates the first
// that is still free when it is opened, exclusively: never a file (or a
// link) that appeared after the draw. The file is locked before anything
// is written to it. Null with the error set.
FILE* CPackFile::OpenTemp(const char* target, char* name) {
    size_t at;
    if (!TempPattern(target, name, &at)) {
        SetError(PACKERR_UNDEFINED, "CPackFile::RemoveDeletedFiles()");
        return nullptr;
    }
    for (int draw = 0; draw < PACK_TEMP_DRAWS; draw++) {
        name[at] = static_cast<char>('a' + rand() % 25);
        name[at + 1] = static_cast<char>('a' + rand() % 25);
        if (CanRead(name)) continue;
        bool taken = false;
        FILE* temp = SYSFILE_CreateExclusive(name, &taken);
        if (!temp && taken) continue;
        if (!temp) {
            SetError(PACKERR_CREATE, "CPackFile::RemoveDeletedFiles() -> TempFile");
            return nullptr;
        }
        SYSFILE_WaitLock(temp);
        return temp;
    }
    SetError(PACKERR_UNDEFINED, "CPackFile::RemoveDeletedFiles()");
    return nullptr;
}

// Copies every live element with data to temp, from offset 268 on, and
// points its record at the new place. An empty element that placed the
// table has no data any more: it would share its place with the next one.
bool CPackFile::CopyLiveElements(FILE* temp) {
    uint32_t next = PACK_HEADER_SIZE;
    for (int i = 0; i < m_nElements; i++) {
        PACK_ELEMENT& element = m_pElements[i];
        if (!IsLive(element)) continue;
        if (!element.dwSize) {
            element.dwFlags &= ~PACKELM_DATA;
            continue;
        }
        void* data = malloc(element.dwSize);
        if (!data) return SetError(PACKERR_MEMORY, "CPackFile::RemoveDeletedFiles()");
        bool copied =
            ReadAt(m_pFile, element.dwOffset, data, element.dwSize) && WriteAt(temp, next, data, element.dwSize);
        free(data);
        if (!copied) return SetError(PACKERR_UNDEFINED, "CPackFile::RemoveDeletedFiles()");
        element.dwOffset = next;
        next += element.dwSize;
    }
    return true;
}

int CPackFile::RemoveDeletedFiles() {
    if (!m_pFile) return SetError(PACKERR_UNDEFINED, "CPackFile::RemoveDeletedFiles()");
    if (!(m_byFlags & (PACK_COMPACT | PACK_CHANGED))) return 1;
    if (!CanChange("RemoveDeletedFiles")) return 0;
    // A link to the archive stays: its target is replaced, in its folder.
    char target[PACK_PATH_SIZE], tempName[PACK_PATH_SIZE];
    if (!SYSFILE_ReplaceTarget(m_szArchivePath, target, sizeof(target)))
        return SetError(PACKERR_UNDEFINED, "CPackFile::RemoveDeletedFiles()");
    RemoveLeftTemps(target);
    FILE* temp = OpenTemp(target, tempName);
    if (!temp) return 0;
    uint32_t savedStart = m_dwTableStart, savedEnd = m_dwTableEnd;

    // The records change in place; a copy lets a failure leave the archive
    // and its table as they were.
    int savedCount = m_nElements;
    auto* saved = static_cast<PACK_ELEMENT*>(malloc(savedCount * sizeof(PACK_ELEMENT) + 1));
    bool ok = saved ? true : SetError(PACKERR_MEMORY, "CPackFile::RemoveDeletedFiles()");
    if (ok && savedCount) memcpy(saved, m_pElements, savedCount * sizeof(PACK_ELEMENT));
    ok = ok && CopyLiveElements(temp);
    for (int i = m_nElements - 1; ok && i >= 0; i--)
        if (m_pElements[i].dwFlags & PACKELM_DELETED) ok = RemoveElement(i);
    if (ok) FindFarthest();
    ok = ok && WriteElmHeader(temp) && WriteHeader(temp);
    if (ok && (!Sync(temp) || !SYSFILE_KeepMode(temp, target)))
        ok = SetError(PACKERR_UNDEFINED, "CPackFile::RemoveDeletedFiles() -> TempFile");
    // The archive is replaced in one step, so there is always a whole one.
    if (ok && !SYSFILE_Replace(tempName, target, &m_pFile))
        ok = SetError(PACKERR_UNDEFINED, "CPackFile::RemoveDeletedFiles()");
    if (!ok) {
        fclose(temp);
        remove(tempName);
        if (saved) RestoreTable(saved, savedCount);
        m_dwTableStart = savedStart;
        m_dwTableEnd = savedEnd;
        return 0;
    }
    free(saved);
    Step("archive replaced");
    if (m_pFile) fclose(m_pFile);
    m_pFile = temp;
    m_byFlags = static_cast<uint8_t>((m_byFlags & ~PACK_COMPACT) | PACK_CHANGED);
    return 1;
}

void CPackFile::RestoreTable(PACK_ELEMENT* saved, int count) {
    free(m_pElements);
    m_pElements = count ? saved : nullptr;
    if (!count) free(saved);
    m_nElements = count;
    m_pLastElement = count ? &m_pElements[count - 1] : nullptr;
    FindFarthest();
}

// ---------------------------------------------------------------------------
// Creating, reading and changing an archive

bool CPackFile::CanChange(const char* operation) {
    if (!m_pFile || !m_szArchivePath[0])
        return SetError(PACKERR_UNDEFINED, "CPackFile::%s() -> No archive loaded", operation);
    if (m_byFlags & PACK_READONLY)
        return SetError(PACKERR_UNDEFINED, "CPackFile::%s() -> Archive is read-only", operation);
    if (!(m_byFlags & PACK_LOCKED))
        return SetError(PACKERR_UNDEFINED, "CPackFile::%s() -> Archive is in use by another writer", operation);
    return true;
}

int CPackFile::Create(const char* path, const char* description) {
    Close();
    if (strlen(path) >= PACK_PATH_SIZE) return SetError(PACKERR_CREATE, "%s", path);
    if (FileExists(path)) return SetError(PACKERR_EXISTS, "%s", path);
    if (!DirectoryExists(path)) return SetError(PACKERR_NODIR, "%s", path);
    m_pFile = SYSFILE_OpenShared(path, "w+bx");
    if (!m_pFile) return SetError(PACKERR_CREATE, "%s", path);
    snprintf(m_szArchivePath, sizeof(m_szArchivePath), "%s", path);
    snprintf(m_szDescription, sizeof(m_szDescription), "%s", description);
    m_byFlags = PACK_CHANGED;
    TakeLock(path);
    m_dwTableStart = m_dwTableEnd = PACK_HEADER_SIZE;
    return WriteHeader(m_pFile);
}

int CPackFile::Load(const char* path, const char* description) {
    Close();
    if (strlen(path) >= PACK_PATH_SIZE) return SetError(PACKERR_OPEN, "%s", path);
    if (!FileExists(path)) return SetError(DirectoryExists(path) ? PACKERR_NOFILE : PACKERR_NODIR, "%s", path);
    if (!Open(path, 1)) return 0;
    Step("opened");
    // The lock comes first: what is read then is what this writer changes.
    TakeLock(path);
    if (!ReadHeaderAndTable(path, description)) {
        free(m_pElements);
        m_pElements = nullptr;
        m_nElements = 0;
        fclose(m_pFile);
        m_pFile = nullptr;
        return 0;
    }
    snprintf(m_szArchivePath, sizeof(m_szArchivePath), "%s", path);
    snprintf(m_szDescription, sizeof(m_szDescription), "%s", description);
    return 1;
}

int CPackFile::ReadHeaderAndTable(const char* path, const char* description) {
    if (!m_pHeader) return SetError(PACKERR_MEMORY, "CPackFile::Load( %s )", path);
    struct stat info;
    if (fstat(fileno(m_pFile), &info) != 0 || !ReadAt(m_pFile, 0, m_pHeader, PACK_HEADER_SIZE) ||
        SYS_GetLong(m_pHeader) != PACK_HEADER_SIZE)
        return SetError(PACKERR_ZDATA, "CPackFile::Load( %s ) -> No archive header", path);
    if (SYS_GetLong(m_pHeader + 4) != PACK_VERSION) return SetError(PACKERR_VERSION, "%s", path);
    char stored[PACK_DESCRIPTION_SIZE + 1] = {};
    memcpy(stored, m_pHeader + 8, PACK_DESCRIPTION_SIZE);
    if (strncmp(stored, description, PACK_DESCRIPTION_SIZE) != 0) return SetError(PACKERR_DESCRIPTION, "%s", path);

    uint32_t count = SYS_GetLong(m_pHeader + 264);
    m_dwTableStart = m_dwTableEnd = PACK_HEADER_SIZE;
    if (!count) return 1;
    uint64_t tableSize = static_cast<uint64_t>(count) * sizeof(PACK_ELEMENT);
    if (count > 0x7FFFFFFFu / sizeof(PACK_ELEMENT) ||
        tableSize > static_cast<uint64_t>(info.st_size) * PACK_MAX_INFLATE)
        return SetError(PACKERR_ZDATA, "CPackFile::Load( %s ) -> Element table", path);
    m_pElements = static_cast<PACK_ELEMENT*>(malloc(tableSize));
    if (!m_pElements) return SetError(PACKERR_MEMORY, "CPackFile::Load( %s )", path);
    m_nElements = static_cast<int>(count);
    if (!FindTable(info.st_size, reinterpret_cast<uint8_t*>(m_pElements), static_cast<uint32_t>(tableSize)))
        return SetError(PACKERR_ZDATA, "CPackFile::Load( %s ) -> Element table", path);
    m_pLastElement = &m_pElements[m_nElements - 1];
    FindFarthest();
    return 1;
}

// The table lies right after the farthest element, and older bytes may
// follow it: the first place from the header on that holds a whole table
// whose records put it exactly there is the one.
bool CPackFile::FindTable(int64_t fileSize, uint8_t* table, uint32_t tableSize) {
    uint8_t chunk[65536];
    for (int64_t base = PACK_HEADER_SIZE; base + 2 <= fileSize; base += sizeof(chunk) - 1) {
        if (fseeko(m_pFile, base, SEEK_SET) != 0) return false;
        size_t got = fread(chunk, 1, sizeof(chunk), m_pFile);
        for (size_t i = 0; i + 1 < got; i++) {
            if (!LooksLikeZlib(chunk + i)) continue;
            int64_t start = base + static_cast<int64_t>(i);
            uint32_t consumed;
            if (!InflateTableAt(m_pFile, start, table, tableSize, &consumed)) continue;
            auto* records = reinterpret_cast<const PACK_ELEMENT*>(table);
            const PACK_ELEMENT* farthest = nullptr;
            bool inside = true;
            for (uint32_t r = 0; r < tableSize / sizeof(PACK_ELEMENT); r++) {
                if (!IsLive(records[r])) continue;
                inside = inside && records[r].dwOffset >= PACK_HEADER_SIZE &&
                         static_cast<int64_t>(records[r].dwOffset) + records[r].dwSize <= start;
                if (!farthest || records[r].dwOffset > farthest->dwOffset) farthest = &records[r];
            }
            int64_t expected =
                farthest ? static_cast<int64_t>(farthest->dwOffset) + farthest->dwSize : PACK_HEADER_SIZE;
            if (inside && expected == start) {
                m_dwTableStart = static_cast<uint32_t>(start);
                m_dwTableEnd = m_dwTableStart + consumed + 4;
                return true;
            }
        }
        if (got < sizeof(chunk)) break;
    }
    return false;
}

int CPackFile::AddElement(const void* data, uint32_t size) {
    if (!CanChange("AddElement")) return 0;
    // After the table on disk, which stays whole until the new one is written.
    uint32_t offset = TablePosition() > m_dwTableEnd ? TablePosition() : m_dwTableEnd;
    if (static_cast<uint64_t>(offset) + size > 0xFFFFFFFFu)
        return SetError(PACKERR_UNDEFINED, "CPackFile::AddElement() -> Archive full");
    auto* table = static_cast<PACK_ELEMENT*>(malloc((m_nElements + 1) * sizeof(PACK_ELEMENT)));
    if (!table) return SetError(PACKERR_MEMORY, "CPackFile::AddElement()");
    if (size && (!WriteAt(m_pFile, offset, data, size) || fflush(m_pFile) != 0)) {
        free(table);
        return SetError(PACKERR_UNDEFINED, "CPackFile::AddElement() -> Can't write");
    }
    if (size) Step("element data");
    if (m_nElements) memcpy(table, m_pElements, m_nElements * sizeof(PACK_ELEMENT));
    free(m_pElements);
    m_pElements = table;
    // An empty element has no data in the file, so it never places the table.
    PACK_ELEMENT& element = m_pElements[m_nElements++];
    memset(&element, 0, sizeof(element));
    element.dwSize = size;
    element.dwOffset = offset;
    element.dwFlags = size ? PACKELM_DATA : 0;
    m_pLastElement = &element;
    FindFarthest();
    m_byFlags |= PACK_CHANGED;
    return 1;
}

int CPackFile::ReadElement(int index, void* buffer) {
    if (!CheckIndex(index, "ReadElement")) return 0;
    const PACK_ELEMENT& element = m_pElements[index];
    if (element.dwFlags & PACKELM_DELETED)
        return SetError(PACKERR_UNDEFINED, "CPackFile::ReadElement(%d) -> Element deleted", index);
    if (!(element.dwFlags & PACKELM_DATA)) return 1;
    if (!ReadAt(m_pFile, element.dwOffset, buffer, element.dwSize))
        return SetError(PACKERR_ZDATA, "CPackFile::ReadElement(%d)", index);
    return 1;
}

int CPackFile::DeleteElement(int index) {
    if (!CanChange("DeleteElement") || !CheckIndex(index, "DeleteElement")) return 0;
    m_pElements[index].dwFlags |= PACKELM_DELETED;
    m_byFlags |= PACK_COMPACT | PACK_CHANGED;
    return 1;
}
