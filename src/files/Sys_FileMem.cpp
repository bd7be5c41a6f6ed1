/*
 * Serves reads from bytes that already lie in memory. A registry list holds the named images;
 * SYS_FILEMEM::Open looks one up and passes its bytes to the shared reader through Attach, and
 * from then on reads and seeks move a cursor and a position in step. The bytes are not copied on
 * opening, so they must stay valid while a file is open on them. Close ends in Detach, which frees
 * only the duplicated name.
 */
#include "files/Sys_FileMem.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>

#include "system/CNodeList.h"
#include "system/System.h"
#include "system/Sys_Bytes.h"

namespace {

CNodeList g_MemImages;

// Widens before negating, because the magnitude of -2147483648 does not fit in an int32_t.
int64_t Magnitude(int32_t offset) { return offset < 0 ? -static_cast<int64_t>(offset) : offset; }

}  // namespace

// ---------------------------------------------------------------------------
// The memory-image registry

int SYSFILE_AddMemImage(const char* name, const void* data, uint32_t size) {
    auto* image = static_cast<SYSFILE_MEMIMAGE*>(malloc(sizeof(SYSFILE_MEMIMAGE)));
    if (!image) return 0;
    image->pszName = static_cast<char*>(malloc(strlen(name) + 1));
    // The entry joins the list before its fields are filled, so a failed Add has only the two
    // allocations to undo; free accepts the null name left by a failed malloc.
    if (!image->pszName || !g_MemImages.Add(image)) {
        free(image->pszName);
        free(image);
        return 0;
    }
    strcpy(image->pszName, name);
    image->dwSize = size;
    image->pData = static_cast<const uint8_t*>(data);
    return 1;
}

int SYSFILE_RemoveMemImage(const char* name) {
    SYSFILE_MEMIMAGE* image = SYSFILE_FindMemImage(name);
    if (!image) return 0;
    g_MemImages.Remove(image);
    free(image->pszName);
    free(image);
    return 1;
}

SYSFILE_MEMIMAGE* SYSFILE_FindMemImage(const char* name) {
    for (SYS_NODE* node = g_MemImages.GetFirst(); node; node = node->pNext) {
        auto* image = static_cast<SYSFILE_MEMIMAGE*>(node->pData);
        if (strcasecmp(image->pszName, name) == 0) return image;
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Reading from memory

SYS_MEMREADER::SYS_MEMREADER(const char* className, const char* assertFile, int assertLine)
    : m_pBase(nullptr),
      m_pCursor(nullptr),
      m_dwPosition(0),
      m_pszClass(className),
      m_pszAssertFile(assertFile),
      m_nAssertLine(assertLine) {}

// Overwrites FileName without freeing it, so a file still open must be closed first, as
// SYS_FILEMEM::Open does.
void SYS_MEMREADER::Attach(const uint8_t* data, const char* name, uint32_t size) {
    m_pBase = m_pCursor = data;
    m_dwPosition = 0;
    FileName = SYS_StrDup(name);
    Size = size;
    Flags = SYSFILE_READONLY | SYSFILE_OPENED;
}

void SYS_MEMREADER::Detach() {
    m_pBase = m_pCursor = nullptr;
    m_dwPosition = 0;
    free(FileName);
    FileName = nullptr;
    Size = 0;
    Flags = 0;
}

// Moves both fields together to keep m_pCursor equal to m_pBase + m_dwPosition; the result is the
// cursor before the move.
const uint8_t* SYS_MEMREADER::Take(uint32_t count) {
    const uint8_t* bytes = m_pCursor;
    m_pCursor += count;
    m_dwPosition += count;
    return bytes;
}

void SYS_MEMREADER::Read(void* buffer, uint32_t count) {
    if (!(Flags & SYSFILE_OPENED)) SYS_Error("%s::Read() -> Attempt to read closed file", m_pszClass);
    SYS_ASSERT_AT(buffer != nullptr, m_pszAssertFile, m_nAssertLine);
    // Added in 64 bits because a 32-bit sum could wrap: position 10 and count 4294967290 would
    // give 4 and pass. The message reports the bytes past the end: Size 10, position 8 and count 5
    // give 3.
    if (static_cast<uint64_t>(m_dwPosition) + count > Size)
        SYS_Error("%s::Read() -> Can't read %u Bytes from %s, %u Bytes Left Unread", m_pszClass, count, FileName,
                  static_cast<uint32_t>(m_dwPosition + static_cast<uint64_t>(count) - Size));
    if (count) memcpy(buffer, Take(count), count);
}

uint8_t SYS_MEMREADER::ReadChar() {
    if (!(Flags & SYSFILE_OPENED)) SYS_Error("%s::ReadChar() -> File is closed", m_pszClass);
    if (m_dwPosition >= Size) SYS_Error("%s::ReadChar(%s) -> Can't read, end of file.", m_pszClass, FileName);
    return *Take(1);
}

uint16_t SYS_MEMREADER::ReadWord() {
    if (!(Flags & SYSFILE_OPENED)) SYS_Error("%s::ReadWord() -> File is closed", m_pszClass);
    // The position never passes Size, so this unsigned difference cannot wrap. Size 10 and
    // position 9 leave 1 byte, too few for a word.
    if (Size - m_dwPosition < 2) SYS_Error("%s::ReadWord(%s) -> Can't read, enf of file", m_pszClass, FileName);
    const uint8_t* bytes = Take(2);
    return SYS_GetWord(bytes);
}

uint32_t SYS_MEMREADER::ReadLong() {
    if (!(Flags & SYSFILE_OPENED)) SYS_Error("%s::ReadWord() -> File is closed", m_pszClass);
    if (Size - m_dwPosition < 4) SYS_Error("%s::ReadLong(%s) -> Can't read, enf of file", m_pszClass, FileName);
    const uint8_t* bytes = Take(4);
    return SYS_GetLong(bytes);
}

// Methods 0 and 2 ignore the sign of offset: with Size 100, method 2 reaches 90 for both 10 and
// -10. Method 1 alone moves either way. A target equal to Size is allowed and leaves the file at
// its end.
void SYS_MEMREADER::Seek(int32_t offset, int method) {
    if (!(Flags & SYSFILE_OPENED)) SYS_Error("%s::Seek() -> Attempt to seek closed file", m_pszClass);
    int64_t target;
    if (method == 0) {
        target = Magnitude(offset);
        if (target > Size)
            SYS_Error("%s::Seek(%s) -> Can't seek to %lld pos, filesize is %u", m_pszClass, FileName,
                      static_cast<long long>(target), Size);
    } else if (method == 1) {
        target = static_cast<int64_t>(m_dwPosition) + offset;
        if (target < 0 || target > Size) SYS_Error("%s::Seek(%s) -> Wrong seek position", m_pszClass, FileName);
    } else if (method == 2) {
        // Counting back past the start stops at the start.
        target = static_cast<int64_t>(Size) - Magnitude(offset);
        if (target < 0) target = 0;
    } else {
        // target has no value on this path, so SYS_Error must not return.
        SYS_Error("%s::Seek(%s) -> Unknown seek method.", m_pszClass, FileName);
    }
    // target lies between 0 and Size here, so the cast loses nothing.
    m_dwPosition = static_cast<uint32_t>(target);
    m_pCursor = m_pBase + target;
}

uint32_t SYS_MEMREADER::GetPos() {
    if (!(Flags & SYSFILE_OPENED)) SYS_Error("%s::GetPos() -> File is closed", m_pszClass);
    return m_dwPosition;
}

// A closed file counts as ended, where the other reading methods raise an error.
bool SYS_MEMREADER::Eof() { return !(Flags & SYSFILE_OPENED) || m_dwPosition >= Size; }

// ---------------------------------------------------------------------------
// SYS_FILEMEM

SYS_FILEMEM::SYS_FILEMEM() : SYS_MEMREADER("SYS_FILEMEM", "src\\Sys_FileMem", 115), m_pImage(nullptr) {}

SYS_FILEMEM::~SYS_FILEMEM() { Close(); }

void SYS_FILEMEM::Open(const char* name) {
    SYS_Log("SYS_FILEMEM::Open( %s )", name);
    Close();
    m_pImage = SYSFILE_FindMemImage(name);
    if (!m_pImage) SYS_Error("SYS_FILEMEM::Open(%s): File Not Found", name);
    Attach(m_pImage->pData, name, m_pImage->dwSize);
}

void SYS_FILEMEM::Close() {
    if (!(Flags & SYSFILE_OPENED)) return;
    // Logged before Detach, which frees FileName.
    SYS_Log("SYS_FILEMEM::Close( %s )", FileName);
    m_pImage = nullptr;
    Detach();
}

// A memory file only reads.
void SYS_FILEMEM::Create(const char*) {}
void SYS_FILEMEM::Append(const char*) {}
// Writes are dropped without an error, as SYS_FILEDISK does for a file opened read-only.
void SYS_FILEMEM::Write(const void*, uint32_t) {}
void SYS_FILEMEM::WriteChar(uint8_t) {}
void SYS_FILEMEM::WriteWord(uint16_t) {}
void SYS_FILEMEM::WriteLong(uint32_t) {}
