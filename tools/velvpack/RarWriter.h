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
#include "files/rar/Rar_Reader.h"

struct RAR_WRITEOPTIONS {
    int nLevel = 3;            // 0 stores, 1 (fast) to 5 (best) compress
    bool bMultimedia = false;  // audio blocks for sound and picture data
    int nChannels = 0;         // audio channels 1 to 4; 0 chooses per block
    bool bSolid = false;       // every member continues the one before
    std::string password;      // every member is encrypted unless empty
    bool bScramble = false;    // the engine's scrambled form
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

    // The bytes that start the archive: marker block and main header.
    bool Begin(CRarSink* out);
    // The file block of one member, header and data, its size bytes read
    // from in piece by piece. The name is stored as given with '/' turned
    // into '\'; dosTime is the file time in DOS form. False when in or out
    // failed, with *changed set when in gave other than size bytes.
    bool AddMember(CRarSink* out, const std::string& name, CRarSource* in, uint64_t size, uint32_t dosTime,
                   bool* changed);

    // The same in memory.
    std::vector<uint8_t> Begin();
    std::vector<uint8_t> AddMember(const std::string& name, const uint8_t* data, size_t size, uint32_t dosTime);

private:
    bool WriteData(CRarSink* out, CRarSource* in, uint64_t size, bool continues, uint32_t* crc, uint64_t* packedSize,
                   uint8_t* method, bool* changed);
    std::vector<uint8_t> Finish(std::vector<uint8_t> bytes) const;

    RAR_WRITEOPTIONS m_Options;
    std::unique_ptr<CRarEncoder> m_pEncoder;
    bool m_bFirstMember = true;
};

// A file time in DOS form (local time; before 1980 becomes 1980-01-01).
uint32_t RAR_DosTime(int64_t unixTime);

// One input of an archive: the member name and the file it comes from.
struct RAR_INPUT {
    std::string name;
    std::string path;
};

// Writes the archive at `archive` from the inputs. The archive appears only
// when everything was written: a failure leaves any file of that name as it
// was, and gives the reason in *error.
bool RAR_CreateArchive(const std::string& archive, const std::vector<RAR_INPUT>& inputs,
                       const RAR_WRITEOPTIONS& options, std::string* error);
