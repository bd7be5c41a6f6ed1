// Writes RAR 2.x archives: the marker block, the main header, and one file
// block per member with its data stored or compressed, optionally solid,
// encrypted with RAR 2.0 encryption, and in the engine's scrambled form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "RarEncoder.h"
#include "files/rar/Rar_Crypt.h"
#include "files/rar/Rar_Format.h"
#include "files/rar/Rar_Reader.h"

struct RAR_WRITEOPTIONS {
    int nLevel = 3;            // 0 stores, 1 (fast) to 5 (best) compress
    bool bMultimedia = false;  // audio blocks for sound and picture data
    int nChannels = 0;         // audio channels 1 to 4; 0 chooses per block
    bool bSolid = false;       // every member continues the one before
    std::string password;      // every member is encrypted unless empty
    bool bScramble = false;    // the engine's scrambled form
};

// What a member's header says of the file besides its name and time: the
// host system and its attributes (a DOS host's flags, a Unix host's mode),
// and whether it stands for a folder (no data, the folder flags).
struct RAR_MEMBERATTR {
    uint8_t byHost = RAR_HOST_DOS;
    uint32_t dwAttr = RAR_ATTR_ARCHIVE;
    bool bFolder = false;
};

// Largest member: its sizes, packed ones too, must fit 32 bits.
#define RAR_MAX_MEMBER_SIZE 0xFF000000u

// Where an archive's bytes go. A member's header is written before its data
// and again once the data is known, so earlier bytes can be overwritten.
class CRarSink {
public:
    virtual ~CRarSink() = default;
    virtual bool Write(const uint8_t* data, size_t size) = 0;
    virtual uint64_t Position() const = 0;
    virtual bool Rewrite(uint64_t position, const uint8_t* data, size_t size) = 0;
    // Drops every byte from position on.
    virtual bool Cut(uint64_t position) = 0;
};

// The bytes of one member, read in pieces.
class CRarSource {
public:
    virtual ~CRarSource() = default;
    // Up to size bytes; 0 at the end or on a failure (Failed tells).
    virtual size_t Read(uint8_t* data, size_t size) = 0;
    virtual bool Failed() const = 0;
    // Back to the first byte.
    virtual bool Restart() = 0;
};

// Bytes in memory as a member's source.
class CRarMemorySource : public CRarSource {
public:
    CRarMemorySource(const uint8_t* data, size_t size) : m_pData(data), m_nSize(size) {}
    size_t Read(uint8_t* data, size_t size) override;
    bool Failed() const override { return false; }
    bool Restart() override {
        m_nAt = 0;
        return true;
    }

private:
    const uint8_t* m_pData;
    size_t m_nSize, m_nAt = 0;
};

// The archive's bytes kept in memory.
class CRarMemorySink : public CRarSink {
public:
    bool Write(const uint8_t* data, size_t size) override;
    uint64_t Position() const override { return m_Bytes.size(); }
    bool Rewrite(uint64_t position, const uint8_t* data, size_t size) override;
    bool Cut(uint64_t position) override;
    std::vector<uint8_t>& Bytes() { return m_Bytes; }

private:
    std::vector<uint8_t> m_Bytes;
};

class CRarWriter {
public:
    explicit CRarWriter(const RAR_WRITEOPTIONS& options);
    ~CRarWriter();
    CRarWriter(const CRarWriter&) = delete;
    CRarWriter& operator=(const CRarWriter&) = delete;

    // The bytes that start the archive: marker block and main header. A
    // writer may write several archives, one after the other: each starts
    // over at its Begin.
    bool Begin(CRarSink* out);
    // The file block of one member, header and data, its size bytes read
    // from in piece by piece. The name is stored as given with '/' turned
    // into '\'; dosTime is the file time in DOS form. A folder has no data
    // (in is not read) and leaves the solid state as it was. False when in
    // or out failed, with *changed set when in gave other than size bytes.
    bool AddMember(CRarSink* out, const std::string& name, CRarSource* in, uint64_t size, uint32_t dosTime,
                   const RAR_MEMBERATTR& attr, bool* changed);

    // The same in memory, for a DOS host's file.
    std::vector<uint8_t> Begin();
    std::vector<uint8_t> AddMember(const std::string& name, const uint8_t* data, size_t size, uint32_t dosTime);

private:
    bool WriteData(CRarSink* out, CRarSource* in, uint64_t size, bool continues, uint32_t* crc, uint64_t* packedSize,
                   uint8_t* method, bool* changed);
    std::vector<uint8_t> Finish(std::vector<uint8_t> bytes) const;

    RAR_WRITEOPTIONS m_Options;
    RAR_CIPHER m_PasswordKeys = {};  // the keys the password sets up, made once
    std::unique_ptr<CRarEncoder> m_pEncoder;
    bool m_bFirstMember = true;
};

// A file time in DOS form (local time; before 1980 becomes 1980-01-01).
uint32_t RAR_DosTime(int64_t unixTime);

// One input of an archive: the member name, the file it comes from, and
// how it is stored. A DOS host's input is a file read through any link; a
// Unix host's keeps the file's mode, and its link or folder is one member.
struct RAR_INPUT {
    enum Kind { kFile, kLink, kFolder };
    std::string name;
    std::string path;
    Kind kind = kFile;
    bool bUnix = false;
    bool bHost = false;  // not bUnix: this system's own attributes (Windows': Win32's), else DOS's defaults
};

// Writes the archive at `archive` from the inputs. The archive appears only
// when everything was written: a failure leaves any file of that name as it
// was, and gives the reason in *error. With skipped, an input that cannot
// be opened (or is no longer what it was) is left out, its reason added there.
bool RAR_CreateArchive(const std::string& archive, const std::vector<RAR_INPUT>& inputs,
                       const RAR_WRITEOPTIONS& options, std::string* error,
                       std::vector<std::string>* skipped = nullptr);
