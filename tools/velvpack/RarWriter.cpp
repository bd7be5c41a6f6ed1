#include "RarWriter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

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
    uint32_t crc = RAR_CRC32(header->data() + start + 2, header->size() - start - 2);
    SYS_PutWord(header->data() + start, static_cast<uint16_t>(crc));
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
    if (options.nLevel > 0) {
        RAR_ENCODEOPTIONS encode;
        encode.nLevel = options.nLevel;
        encode.bMultimedia = options.bMultimedia;
        encode.nChannels = options.nChannels;
        m_pEncoder = std::make_unique<CRarEncoder>(encode);
    }
}

CRarWriter::~CRarWriter() = default;

std::vector<uint8_t> CRarWriter::Begin() {
    std::vector<uint8_t> bytes(g_abyRarMarker, g_abyRarMarker + RAR_MARKER_SIZE);
    const size_t main = bytes.size();
    Put16(&bytes, 0);
    bytes.push_back(RAR_BLOCK_MAIN);
    Put16(&bytes, m_Options.bSolid ? RAR_ARCHIVE_SOLID : 0);
    Put16(&bytes, RAR_MAIN_HEADER);
    Put16(&bytes, 0);
    Put32(&bytes, 0);
    SealHeader(&bytes, main);
    bytes = Finish(std::move(bytes));
    if (!m_Options.bScramble) return bytes;
    std::vector<uint8_t> prefix;
    for (const char* c = kScramblePrefix; *c; c++)
        if (static_cast<uint8_t>(*c) != (VELV_SCRAMBLE_MARKER & 0xFF)) prefix.push_back(static_cast<uint8_t>(*c));
    prefix.push_back(VELV_SCRAMBLE_MARKER & 0xFF);
    bytes.insert(bytes.begin(), prefix.begin(), prefix.end());
    return bytes;
}

std::vector<uint8_t> CRarWriter::AddMember(const std::string& name, const uint8_t* data, size_t size,
                                           uint32_t dosTime) {
    const bool encrypted = !m_Options.password.empty();
    // An empty member starts the solid state over with tables of its own:
    // some readers lose their place after an empty member that continues it.
    const bool continues = m_Options.bSolid && !m_bFirstMember && size > 0;
    m_bFirstMember = false;

    uint8_t method = RAR_METHOD_STORED;
    std::vector<uint8_t> packed;
    if (m_pEncoder) {
        packed = m_pEncoder->Encode(data, size, continues, encrypted);
        method = static_cast<uint8_t>(RAR_METHOD_STORED + m_Options.nLevel);
        // Data that does not shrink is stored, unless a solid archive needs it
        // in the window.
        if (!m_Options.bSolid && packed.size() >= size) method = RAR_METHOD_STORED;
    }
    if (method == RAR_METHOD_STORED) {
        packed.assign(data, data + size);
        if (encrypted) packed.resize((size + 15) / 16 * 16, 0);
    }
    if (encrypted) Encrypt(&packed);

    const std::string stored = StoredName(name);
    uint16_t flags = RAR_BLOCK_LONG | RAR_FILE_DICT_1M;
    if (encrypted) flags |= RAR_FILE_ENCRYPTED;
    if (continues) flags |= RAR_FILE_SOLID;
    std::vector<uint8_t> bytes;
    Put16(&bytes, 0);
    bytes.push_back(RAR_BLOCK_FILE);
    Put16(&bytes, flags);
    Put16(&bytes, static_cast<uint32_t>(RAR_FILE_HEADER + stored.size()));
    Put32(&bytes, static_cast<uint32_t>(packed.size()));
    Put32(&bytes, static_cast<uint32_t>(size));
    bytes.push_back(RAR_HOST_DOS);
    Put32(&bytes, RAR_CRC32(data, size));
    Put32(&bytes, dosTime);
    bytes.push_back(RAR_UNPACK_VERSION);
    bytes.push_back(method);
    Put16(&bytes, static_cast<uint32_t>(stored.size()));
    Put32(&bytes, RAR_ATTR_ARCHIVE);
    bytes.insert(bytes.end(), stored.begin(), stored.end());
    SealHeader(&bytes, 0);
    bytes.insert(bytes.end(), packed.begin(), packed.end());
    return Finish(std::move(bytes));
}

// Every member starts the cipher over from the password.
void CRarWriter::Encrypt(std::vector<uint8_t>* data) const {
    RAR_CIPHER cipher;
    RAR_SetCryptKeys(&cipher, m_Options.password.c_str());
    for (size_t offset = 0; offset + RAR_CRYPT_BLOCK <= data->size(); offset += RAR_CRYPT_BLOCK)
        RAR_EncryptBlock(&cipher, data->data() + offset);
    memset(&cipher, 0, sizeof(cipher));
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
    if (!localtime_r(&t, &local) || local.tm_year < 80) return (0u << 25) | (1u << 21) | (1u << 16);
    if (local.tm_year > 80 + 127) local.tm_year = 80 + 127;
    return static_cast<uint32_t>(local.tm_year - 80) << 25 | static_cast<uint32_t>(local.tm_mon + 1) << 21 |
           static_cast<uint32_t>(local.tm_mday) << 16 | static_cast<uint32_t>(local.tm_hour) << 11 |
           static_cast<uint32_t>(local.tm_min) << 5 | static_cast<uint32_t>(local.tm_sec / 2);
}
