// velvpack create, then extraction: arbitrary members are written by the
// archive writer in every mode (stored, levels 1 to 5, multimedia with any
// channel count, solid, encrypted, scrambled) and read back through the
// engine's reader, which must give every member's bytes back unchanged.
//
// Input: two option bytes, then up to four members, each a 16-bit
// little-endian length and that many bytes (the last takes what is left).
//   byte 0 bits 0-2: level 0 (stored) to 5; 6 and 7 count as 5
//   byte 0 bit 3: multimedia
//   byte 0 bit 4: solid
//   byte 0 bit 5: encrypted with a password
//   byte 0 bit 6: scrambled form
//   byte 1: audio channels (0 chooses per block, 1 to 4)
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "RarWriter.h"
#include "files/rar/Rar_Reader.h"
#include "system/Sys_Bytes.h"

namespace {

const size_t kMaxMembers = 4;
const char kPassword[] = "velvfuzz";

struct Member {
    std::string name;
    std::vector<uint8_t> data;
};

std::vector<Member> Members(const uint8_t* data, size_t size) {
    std::vector<Member> members;
    while (size && members.size() < kMaxMembers) {
        size_t length = size;
        if (members.size() + 1 < kMaxMembers && size >= 2) {
            length = SYS_GetWord(data);
            data += 2, size -= 2;
            if (length > size) length = size;
        }
        members.push_back(
            {"dir/m" + std::to_string(members.size()) + ".bin", std::vector<uint8_t>(data, data + length)});
        data += length, size -= length;
    }
    return members;
}

// The writer for these options, kept for the next inputs with the same
// options: a writer starts every archive over at its Begin, and a new one
// would make its encoder's buffers (over 3 MB, new pages every time) for
// every input. A few are kept; the one used least recently makes room.
CRarWriter& WriterFor(const RAR_WRITEOPTIONS& options) {
    struct Kept {
        uint32_t key;
        uint64_t used;
        std::unique_ptr<CRarWriter> writer;
    };
    static Kept kept[8];
    static uint64_t clock = 0;
    const uint32_t key = 1u | static_cast<uint32_t>(options.nLevel) << 1 | options.bMultimedia << 4 |
                         options.bSolid << 5 | !options.password.empty() << 6 | options.bScramble << 7 |
                         static_cast<uint32_t>(options.nChannels) << 8;
    Kept* slot = nullptr;
    for (Kept& k : kept)
        if (k.key == key) slot = &k;
    if (!slot) {
        slot = &kept[0];
        for (Kept& k : kept)
            if (k.used < slot->used) slot = &k;
        slot->key = key;
        slot->writer = std::make_unique<CRarWriter>(options);
    }
    slot->used = ++clock;
    return *slot->writer;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    RAR_WRITEOPTIONS options;
    options.nLevel = (data[0] & 7) > 5 ? 5 : data[0] & 7;
    options.bMultimedia = data[0] & 8;
    options.bSolid = data[0] & 16;
    if (data[0] & 32) options.password = kPassword;
    options.bScramble = data[0] & 64;
    options.nChannels = data[1] % 5;
    const std::vector<Member> members = Members(data + 2, size - 2);

    CRarWriter& writer = WriterFor(options);
    std::vector<uint8_t> archive = writer.Begin();
    for (const Member& member : members) {
        std::vector<uint8_t> block = writer.AddMember(member.name, member.data.data(), member.data.size(), 0);
        archive.insert(archive.end(), block.begin(), block.end());
    }
    const char* path = FUZZ_HostFile(archive.data(), archive.size());
    for (const Member& member : members) {
        uint8_t* out = nullptr;
        uint32_t outSize = 0;
        FUZZ_CHECK(RAR_ExtractMember(&out, &outSize, member.name.c_str(), path, options.password.c_str()) == 1);
        FUZZ_CHECK(std::vector<uint8_t>(out, out + outSize) == member.data);
        free(out);
    }
    return 0;
}
