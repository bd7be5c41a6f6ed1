/*
 * Builds a RAR archive on a sink: the marker and main header first, then for every member a file
 * header followed by its data. The data goes from the source in pieces through the check value
 * and, unless it is stored, the encoder; CPackedOut then encrypts and scrambles it as the options
 * ask. Headers are only scrambled, by Finish. Begin comes before the members, and members are
 * added in archive order, because the encoder and the first-member flag carry the solid state from
 * one to the next.
 */
#include "RarWriter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "files/Sys_FileReplace.h"
#include "files/rar/Rar_Crypt.h"
#include "files/rar/Rar_Format.h"
#include "files/rar/Rar_Scramble.h"
#include "system/Sys_Bytes.h"

namespace {

// Ends with the scramble marker; the bytes equal to it are left out.
const char kScramblePrefix[] = "Velvanor pack\r\n\x1a";

void Put16(std::vector<uint8_t>* out, uint32_t value) {
    out->resize(out->size() + 2);
    SYS_PutWord(out->data() + out->size() - 2, static_cast<uint16_t>(value));
}

void Put32(std::vector<uint8_t>* out, uint32_t value) {
    out->resize(out->size() + 4);
    SYS_PutLong(out->data() + out->size() - 4, value);
}

// The header's check value: the low half of the CRC-32 of everything after it.
void SealHeader(std::vector<uint8_t>* header, size_t start) {
    // The sum starts behind the two bytes of the check value itself, so this runs last, when every
    // other field is in place.
    uint32_t crc = RAR_CRC32(header->data() + start + 2, header->size() - start - 2);
    SYS_PutWord(header->data() + start, static_cast<uint16_t>(crc));
}

const size_t kPiece = 1 << 18;  // input bytes read at a time

// A member's packed data on its way out: encrypted by whole blocks (every
// member starts the cipher over from the password's keys), then scrambled.
class CPackedOut {
public:
    // The cipher is a copy of the keys: encrypting advances it, while the writer's own keys stay
    // as they were for the next member or a second attempt.
    CPackedOut(CRarSink* out, const RAR_WRITEOPTIONS& options, const RAR_CIPHER& keys)
        : m_pOut(out), m_bEncrypt(!options.password.empty()), m_bScramble(options.bScramble), m_Cipher(keys) {}
    ~CPackedOut() { SYSFILE_Wipe(&m_Cipher, sizeof(m_Cipher)); }
    CPackedOut(const CPackedOut&) = delete;
    CPackedOut& operator=(const CPackedOut&) = delete;

    bool Put(const uint8_t* data, size_t size) {
        // Counts what goes in, before whole blocks are cut. The padding of End also comes through
        // here, so after End the count equals the bytes emitted.
        m_qwCount += size;
        if (!m_bEncrypt) return Emit(data, size);
        m_Pending.insert(m_Pending.end(), data, data + size);
        // Rounds down to whole blocks; the rest waits for the next call. With blocks of 16 bytes,
        // 37 pending bytes send 32 and keep 5.
        const size_t whole = m_Pending.size() / RAR_CRYPT_BLOCK * RAR_CRYPT_BLOCK;
        for (size_t at = 0; at < whole; at += RAR_CRYPT_BLOCK) RAR_EncryptBlock(&m_Cipher, &m_Pending[at]);
        bool ok = Emit(m_Pending.data(), whole);
        m_Pending.erase(m_Pending.begin(), m_Pending.begin() + static_cast<std::ptrdiff_t>(whole));
        return ok;
    }
    // Completes the last cipher block with zeros.
    bool End() {
        // Bytes are pending only when encrypting, and always fewer than a block, so the zeros
        // complete exactly one block and a second call adds nothing.
        if (m_Pending.empty()) return true;
        const size_t padding = RAR_CRYPT_BLOCK - m_Pending.size();
        std::vector<uint8_t> zeros(padding, 0);
        return Put(zeros.data(), padding);
    }
    uint64_t Count() const { return m_qwCount; }

private:
    // Scrambles a copy, since the input belongs to the caller. The subtraction wraps modulo 256.
    bool Emit(const uint8_t* data, size_t size) {
        if (!m_bScramble) return m_pOut->Write(data, size);
        m_Scrambled.assign(data, data + size);
        for (uint8_t& b : m_Scrambled) b = static_cast<uint8_t>(b - VELV_SCRAMBLE_ADDEND);
        return m_pOut->Write(m_Scrambled.data(), size);
    }

    CRarSink* m_pOut;
    bool m_bEncrypt, m_bScramble;
    RAR_CIPHER m_Cipher = {};
    std::vector<uint8_t> m_Pending, m_Scrambled;
    uint64_t m_qwCount = 0;
};

// The length depends only on the stored name, not on the sizes, check value or method. AddMember
// relies on that to overwrite its place holder in full without touching the data behind it.
std::vector<uint8_t> FileHeader(const std::string& stored, uint16_t flags, uint64_t packed, uint64_t size, uint32_t crc,
                                uint32_t dosTime, const RAR_MEMBERATTR& attr, uint8_t method) {
    std::vector<uint8_t> bytes;
    Put16(&bytes, 0);
    bytes.push_back(RAR_BLOCK_FILE);
    Put16(&bytes, flags);
    Put16(&bytes, static_cast<uint32_t>(RAR_FILE_HEADER + stored.size()));
    Put32(&bytes, static_cast<uint32_t>(packed));
    Put32(&bytes, static_cast<uint32_t>(size));
    bytes.push_back(attr.byHost);
    Put32(&bytes, crc);
    Put32(&bytes, dosTime);
    bytes.push_back(RAR_UNPACK_VERSION);
    bytes.push_back(method);
    Put16(&bytes, static_cast<uint32_t>(stored.size()));
    Put32(&bytes, attr.dwAttr);
    bytes.insert(bytes.end(), stored.begin(), stored.end());
    SealHeader(&bytes, 0);
    return bytes;
}

std::string StoredName(const std::string& name) {
    std::string stored = name;
    for (char& c : stored)
        if (c == '/') c = '\\';
    return stored;
}

}  // namespace

CRarWriter::CRarWriter(const RAR_WRITEOPTIONS& options) : m_Options(options) {
    RAR_InitCRC();
    if (!m_Options.password.empty()) RAR_SetCryptKeys(&m_PasswordKeys, m_Options.password.c_str());
    // At level 0 there is no encoder, and WriteData stores every member.
    if (options.nLevel > 0) {
        RAR_ENCODEOPTIONS encode;
        encode.nLevel = options.nLevel;
        encode.bMultimedia = options.bMultimedia;
        encode.nChannels = options.nChannels;
        m_pEncoder = std::make_unique<CRarEncoder>(encode);
    }
}

CRarWriter::~CRarWriter() { SYSFILE_Wipe(&m_PasswordKeys, sizeof(m_PasswordKeys)); }

bool CRarWriter::Begin(CRarSink* out) {
    m_bFirstMember = true;  // a new archive: its first member starts over
    std::vector<uint8_t> bytes(g_abyRarMarker, g_abyRarMarker + RAR_MARKER_SIZE);
    // The main header begins behind the marker, which its check value must not cover.
    const size_t main = bytes.size();
    Put16(&bytes, 0);
    bytes.push_back(RAR_BLOCK_MAIN);
    Put16(&bytes, m_Options.bSolid ? RAR_ARCHIVE_SOLID : 0);
    Put16(&bytes, RAR_MAIN_HEADER);
    Put16(&bytes, 0);
    Put32(&bytes, 0);
    SealHeader(&bytes, main);
    bytes = Finish(std::move(bytes));
    if (m_Options.bScramble) {
        std::vector<uint8_t> prefix;
        for (const char* c = kScramblePrefix; *c; c++)
            if (static_cast<uint8_t>(*c) != (VELV_SCRAMBLE_MARKER & 0xFF)) prefix.push_back(static_cast<uint8_t>(*c));
        // Left out above and added once here, the marker value first occurs at the very end of the
        // prefix. The prefix goes in after Finish, so it stays readable while all that follows is
        // scrambled.
        prefix.push_back(VELV_SCRAMBLE_MARKER & 0xFF);
        bytes.insert(bytes.begin(), prefix.begin(), prefix.end());
    }
    return out->Write(bytes.data(), bytes.size());
}

bool CRarWriter::AddMember(CRarSink* out, const std::string& name, CRarSource* in, uint64_t size, uint32_t dosTime,
                           const RAR_MEMBERATTR& attr, bool* changed) {
    *changed = false;
    const std::string stored = StoredName(name);
    // Returns before the first-member flag and the encoder are touched, so a folder between two
    // files does not interrupt the solid chain.
    if (attr.bFolder) {
        // Stored and empty: no reader decodes anything for it.
        std::vector<uint8_t> header =
            Finish(FileHeader(stored, RAR_BLOCK_LONG | RAR_FILE_DIRECTORY, 0, 0, 0, dosTime, attr, RAR_METHOD_STORED));
        return out->Write(header.data(), header.size());
    }
    // An empty member starts the solid state over with tables of its own:
    // some readers lose their place after an empty member that continues it.
    const bool continues = m_Options.bSolid && !m_bFirstMember && size > 0;
    // Cleared only after the line above has used it. In a solid archive, members of 10, 0 and 20
    // bytes give continues as false, false, true.
    m_bFirstMember = false;
    uint16_t flags = RAR_BLOCK_LONG | RAR_FILE_DICT_1M;
    if (!m_Options.password.empty()) flags |= RAR_FILE_ENCRYPTED;
    // The flag has to agree with the value WriteData hands to the encoder.
    if (continues) flags |= RAR_FILE_SOLID;

    // The header goes first as a place holder and is written again with
    // the packed size, the check value and the method once they are known.
    const uint64_t headerAt = out->Position();
    std::vector<uint8_t> header = Finish(FileHeader(stored, flags, 0, size, 0, dosTime, attr, RAR_METHOD_STORED));
    if (!out->Write(header.data(), header.size())) return false;
    uint32_t crc = 0;
    uint64_t packed = 0;
    uint8_t method = RAR_METHOD_STORED;
    if (!WriteData(out, in, size, continues, &crc, &packed, &method, changed)) return false;
    header = Finish(FileHeader(stored, flags, packed, size, crc, dosTime, attr, method));
    return out->Rewrite(headerAt, header.data(), header.size());
}

// The member's data, compressed when it shrinks (or a solid archive needs
// it in the window), else stored.
bool CRarWriter::WriteData(CRarSink* out, CRarSource* in, uint64_t size, bool continues, uint32_t* crc,
                           uint64_t* packedSize, uint8_t* method, bool* changed) {
    const bool encrypted = !m_Options.password.empty();
    const uint64_t dataAt = out->Position();
    std::vector<uint8_t> piece(kPiece), packedBytes;
    // At most two rounds: compressed, then stored if that did not pay. Each has a fresh
    // CPackedOut, so cipher, count and check value start over.
    for (bool compress = m_pEncoder != nullptr;; compress = false) {
        CPackedOut packed(out, m_Options, m_PasswordKeys);
        if (compress) m_pEncoder->Begin(continues, m_Options.bSolid ? RAR_WINDOW_SIZE : size);
        uint32_t running = 0xFFFFFFFFu;
        // Never passes size + 1. For 600000 bytes the reads ask for 262144, 262144 and 75713, get
        // 75712 from the last, then ask for one more byte and expect none.
        uint64_t read = 0;
        bool ok = true;
        // One byte more than the size is asked for, to notice a file that grew.
        for (size_t got;
             ok &&
             (got = in->Read(piece.data(), static_cast<size_t>(std::min<uint64_t>(kPiece, size + 1 - read)))) > 0;) {
            read += got;
            running = RAR_UpdateCRC(running, piece.data(), got);
            if (!compress) {
                ok = packed.Put(piece.data(), got);
                continue;
            }
            m_pEncoder->Feed(piece.data(), got);
            packedBytes.clear();
            m_pEncoder->TakeOutput(&packedBytes);
            ok = packed.Put(packedBytes.data(), packedBytes.size());
        }
        // A read error and the end of the input both end the loop with 0 bytes; only Failed tells
        // them apart.
        if (in->Failed() || !ok) return false;
        if (read != size) {
            *changed = true;
            return false;
        }
        if (compress) {
            // The encoder's remaining output must be taken before End pads the last cipher block.
            m_pEncoder->Finish(encrypted);
            packedBytes.clear();
            m_pEncoder->TakeOutput(&packedBytes);
            if (!packed.Put(packedBytes.data(), packedBytes.size())) return false;
        }
        if (!packed.End()) return false;
        *crc = ~running;
        *packedSize = packed.Count();
        *method = static_cast<uint8_t>(compress ? RAR_METHOD_STORED + m_Options.nLevel : RAR_METHOD_STORED);
        // A solid archive keeps even a larger result, as later members build on the encoder's
        // state. Otherwise 1000 bytes packed to 999 stay, while 1000 or more, padding included,
        // are stored instead.
        if (!compress || m_Options.bSolid || packed.Count() < size) return true;
        // Drops the packed data but keeps the place holder header before it.
        if (!out->Cut(dataAt) || !in->Restart()) return false;
    }
}

std::vector<uint8_t> CRarWriter::Begin() {
    CRarMemorySink sink;
    Begin(&sink);
    return std::move(sink.Bytes());
}

std::vector<uint8_t> CRarWriter::AddMember(const std::string& name, const uint8_t* data, size_t size,
                                           uint32_t dosTime) {
    // The sink holds this member alone, so the caller joins the results in the order of the calls,
    // behind those of Begin.
    CRarMemorySink sink;
    CRarMemorySource source(data, size);
    bool changed = false;
    AddMember(&sink, name, &source, size, dosTime, RAR_MEMBERATTR(), &changed);
    return std::move(sink.Bytes());
}

size_t CRarMemorySource::Read(uint8_t* data, size_t size) {
    // Gives less near the end and 0 at it: with 2 bytes left, a request for 5 returns 2.
    size = std::min(size, m_nSize - m_nAt);
    if (size) memcpy(data, m_pData + m_nAt, size);
    m_nAt += size;
    return size;
}

bool CRarMemorySink::Write(const uint8_t* data, size_t size) {
    m_Bytes.insert(m_Bytes.end(), data, data + size);
    return true;
}

bool CRarMemorySink::Rewrite(uint64_t position, const uint8_t* data, size_t size) {
    // Only replaces bytes already written; it never extends the buffer.
    if (position + size > m_Bytes.size()) return false;
    memcpy(m_Bytes.data() + position, data, size);
    return true;
}

bool CRarMemorySink::Cut(uint64_t position) {
    if (position > m_Bytes.size()) return false;
    m_Bytes.resize(static_cast<size_t>(position));
    return true;
}

// In the scrambled form every byte after the marker is stored minus the addend.
std::vector<uint8_t> CRarWriter::Finish(std::vector<uint8_t> bytes) const {
    if (m_Options.bScramble)
        for (uint8_t& b : bytes) b = static_cast<uint8_t>(b - VELV_SCRAMBLE_ADDEND);
    return bytes;
}

uint32_t RAR_DosTime(int64_t unixTime) {
    time_t t = static_cast<time_t>(unixTime);
    struct tm local;
    // DOS dates start in 1980, and tm_year counts from 1900. Earlier or unconvertible times become
    // midnight on 1 January 1980; the day is set because it counts from 1, the month from 0.
    if (!localtime_r(&t, &local) || local.tm_year < 80) {
        local = {};
        local.tm_year = 80;
        local.tm_mday = 1;
    }
    // The year has seven bits, so 2107 is the last; later dates keep their month, day and time.
    if (local.tm_year > 80 + 127) local.tm_year = 80 + 127;
    return RAR_EncodeDosTime(local);
}
