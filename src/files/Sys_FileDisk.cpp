/*
 * Reads and writes host files through one stdio stream per object. Open, Create and Append go
 * through OpenStream, which first closes the file held before, and then record Size, FileName and
 * Flags; Close acts only once these are set. Flags also decides whether the write methods do
 * anything. The checks rely on SYS_Error not returning, since the code after them uses the stream
 * without another test.
 */
#include "files/Sys_FileDisk.h"

#include <cstdlib>

#include "system/System.h"
#include "system/Sys_Bytes.h"

namespace {

// Measures by seeking to the end, then restores the position, so it can be called in the middle of
// reading. An empty file gives 0, a failed seek -1.
long StreamLength(FILE* file) {
    long position = ftell(file);
    if (fseek(file, 0, SEEK_END) != 0) return -1;
    long length = ftell(file);
    fseek(file, position, SEEK_SET);
    return length;
}

}  // namespace

SYS_FILEDISK::SYS_FILEDISK() : m_pFile(nullptr) { TypeName = "SYS_FILEDISK"; }

SYS_FILEDISK::~SYS_FILEDISK() { Close(); }

// Callers test m_pFile, not the result, for a failed open: -1 also comes back when an opened
// stream cannot be measured.
long SYS_FILEDISK::OpenStream(const char* name, const char* mode) {
    Close();
    m_pFile = fopen(name, mode);
    if (!m_pFile) return -1;
    return StreamLength(m_pFile);
}

void SYS_FILEDISK::Open(const char* name) {
    SYS_Log("SYS_FILEDISK::Open( %s )", name);
    long length = OpenStream(name, "rb");
    if (!m_pFile) SYS_Error("SYS_FILEDISK::Open( %s ) -> Can't open", name);
    if (length <= 0) {
        // Closed by hand because Flags and FileName are not set yet, so Close would return without
        // touching the stream.
        fclose(m_pFile);
        m_pFile = nullptr;
        SYS_Error("SYS_FILEDISK::Open( %s ) -> Zero file", name);
    }
    Size = static_cast<uint32_t>(length);
    FileName = SYS_StrDup(name);
    Flags = SYSFILE_READONLY | SYSFILE_OPENED;
}

void SYS_FILEDISK::Create(const char* name) {
    SYS_Log("SYS_FILEDISK::Create( %s )", name);
    OpenStream(name, "w+b");
    if (!m_pFile) SYS_Error("SYS_FILEDISK::Create( %s ) -> Can't create file", name);
    Size = 0;
    FileName = SYS_StrDup(name);
    Flags = SYSFILE_OPENED;
}

void SYS_FILEDISK::Append(const char* name) {
    SYS_Log("SYS_FILEDISK::Append( %s )", name);
    // Mode a+b creates a missing file, which then has length 0 and ends in the same error as an
    // empty one. Writes go to the end wherever Seek has moved the position.
    long length = OpenStream(name, "a+b");
    if (!m_pFile) SYS_Error("SYS_FILEDISK::Append( %s ) -> Can't open file", name);
    if (length <= 0) {
        fclose(m_pFile);
        m_pFile = nullptr;
        SYS_Error("SYS_FILEDISK::Append( %s ) -> Zero file", name);
    }
    Size = static_cast<uint32_t>(length);
    FileName = SYS_StrDup(name);
    Flags = SYSFILE_OPENED;
}

void SYS_FILEDISK::Close() {
    if (!(Flags & SYSFILE_OPENED) || !FileName || !m_pFile) return;
    SYS_Log("SYS_FILEDISK::Close( %s )", FileName);
    // Buffered writes reach the file at the latest now. A flush that failed
    // here or earlier (any flush of all streams) lost them.
    bool lost = !(Flags & SYSFILE_READONLY) && (fflush(m_pFile) != 0 || ferror(m_pFile));
    // fclose stands first in the condition so that it runs for read-only files as well; it can
    // still fail after a good flush.
    if (fclose(m_pFile) != 0 && !(Flags & SYSFILE_READONLY)) lost = true;
    // FileName is freed before the error is raised, so the message needs its own copy, cut at 1023
    // characters.
    char name[1024];
    snprintf(name, sizeof(name), "%s", FileName);
    m_pFile = nullptr;
    free(FileName);
    FileName = nullptr;
    Size = 0;
    Flags = 0;
    if (lost) SYS_Error("SYS_FILEDISK::Close( %s ) -> Can't write file", name);
}

void SYS_FILEDISK::Read(void* buffer, uint32_t count) {
    if (!m_pFile) SYS_Error("SYS_FILEDISK::Read() -> Attempt to read closed file");
    SYS_ASSERT_AT(buffer != nullptr, "src\\Sys_FileDisk", 126);
    // Taken before fread moves the position. With 10 bytes in the file, position 8 and count 5,
    // the message reports 8 + 5 - 10 = 3 bytes.
    long before = ftell(m_pFile);
    if (fread(buffer, 1, count, m_pFile) == count) return;
    // Size counts writes; what lies past the end is measured on the file.
    if (feof(m_pFile))
        SYS_Error("SYS_FILEDISK::Read() -> Can't read %u Bytes from %s, %ld Bytes Left Unread", count, FileName,
                  before + static_cast<long>(count) - StreamLength(m_pFile));
    SYS_Error("SYS_FILEDISK::Read() -> Can't read %u Bytes from %s", count, FileName);
}

uint8_t SYS_FILEDISK::ReadChar() {
    if (!m_pFile) SYS_Error("SYS_FILEDISK::ReadChar() -> Attempt to read closed file!");
    // Kept as int so that a byte of 0xFF (255) stays distinct from EOF.
    int value = fgetc(m_pFile);
    if (value == EOF) SYS_Error("SYS_FILEDISK::ReadChar( %s ) -> End of file!", FileName);
    return static_cast<uint8_t>(value);
}

uint16_t SYS_FILEDISK::ReadWord() {
    if (!m_pFile) SYS_Error("SYS_FILEDISK::ReadWord() -> Attempt to read closed file");
    uint8_t bytes[2];
    if (fread(bytes, 1, 2, m_pFile) != 2) SYS_Error("SYS_FILEDISK::ReadWord( %s ) -> Can't read word", FileName);
    return SYS_GetWord(bytes);
}

uint32_t SYS_FILEDISK::ReadLong() {
    if (!m_pFile) SYS_Error("SYS_FILEDISK::ReadLong() -> Attempt to read closed file");
    uint8_t bytes[4];
    if (fread(bytes, 1, 4, m_pFile) != 4) SYS_Error("SYS_FILEDISK::ReadLong( %s ) -> Can't read word", FileName);
    return SYS_GetLong(bytes);
}

// A file opened read-only drops writes silently. Close clears Flags, so a closed file passes the
// first test and ends in the error instead.
bool SYS_FILEDISK::IsWritable(const char* closedText) {
    if (Flags & SYSFILE_READONLY) return false;
    if (!m_pFile) SYS_Error("%s", closedText);
    return true;
}

// failure is itself the format string, so it must hold exactly one %s, for FileName.
void SYS_FILEDISK::WriteBytes(const void* bytes, uint32_t count, const char* failure) {
    if (fwrite(bytes, 1, count, m_pFile) != count) SYS_Error(failure, FileName);
    Size += count;
}

void SYS_FILEDISK::Write(const void* buffer, uint32_t count) {
    if (!IsWritable("SYS_FILEDISK::Write() -> Attempt to write to closed file")) return;
    SYS_ASSERT_AT(buffer != nullptr, "src\\Sys_FileDisk", 173);
    if (fwrite(buffer, 1, count, m_pFile) != count)
        SYS_Error("SYS_FILEDISK::Write( %s ) -> Writed %d bytes, request to write %u bytes", FileName, 0, count);
    Size += count;
}

void SYS_FILEDISK::WriteChar(uint8_t value) {
    if (!IsWritable("SYS_FILEDISK::WriteChar() -> Attempt to write to closed file")) return;
    WriteBytes(&value, 1, "SYS_FILEDISK::WriteChar( %s ) -> Can't write char");
}

void SYS_FILEDISK::WriteWord(uint16_t value) {
    if (!IsWritable("SYS_FILEDISK::WriteWord() -> Attempt to write to closed file")) return;
    uint8_t bytes[2];
    SYS_PutWord(bytes, value);
    WriteBytes(bytes, 2, "SYS_FILEDISK::WriteWord( %s ) -> Can't write word");
}

void SYS_FILEDISK::WriteLong(uint32_t value) {
    if (!IsWritable("SYS_FILEDISK::WriteLong() -> Attempt to write to closed file")) return;
    uint8_t bytes[4];
    SYS_PutLong(bytes, value);
    WriteBytes(bytes, 4, "SYS_FILEDISK::WriteLong( %s ) -> Can't write long");
}

// Seek and GetPos of a closed file have nothing to move or report.
void SYS_FILEDISK::Seek(int32_t offset, int method) {
    if (!m_pFile) return;
    // Indexed by method, so the order must stay 0, 1, 2; the range test below runs before the
    // lookup.
    static const int kWhence[] = {SEEK_SET, SEEK_CUR, SEEK_END};
    if (method < 0 || method > 2 || fseek(m_pFile, offset, kWhence[method]) != 0)
        SYS_Error("SYS_FILEDISK::Seek( %s ) -> Can't move to new position", FileName);
}

uint32_t SYS_FILEDISK::GetPos() {
    if (!m_pFile) return 0;
    return static_cast<uint32_t>(ftell(m_pFile));
}

// Compares positions because feof turns true only after a read has hit the end: once the tenth
// byte of a 10-byte file is read, this is already true.
bool SYS_FILEDISK::Eof() {
    if (!m_pFile) return true;
    long position = ftell(m_pFile);
    long length = StreamLength(m_pFile);
    if (position < 0 || length < 0) SYS_Error("SYS_FILEDISK::Eof( %s ) -> Error occured!", FileName);
    return position >= length;
}
