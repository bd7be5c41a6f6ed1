// RAR_ExtractMember on arbitrary archives: every member the archive lists
// is extracted, with or without a password, from the archive as given or
// from its scrambled form. An extraction is a walk that wants one member:
// it must give each member (the first of its name) exactly as one walk
// over the whole archive does; by place, a walk that wants only the member
// at that place must give it as the whole walk does.
//
// Input: one option byte, then (with a password) its length byte and its
// bytes, then the archive.
//   option bit 0: extract from the scrambled form of the archive
//   option bit 1: a password follows
//   option bit 2: extract by place (a walk wanting one member), not by name
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "files/rar/Rar_Reader.h"
#include "files/rar/Rar_Scramble.h"
#include "files/rar/Rar_State.h"

namespace {

// Extractions are at most quadratic in the members of a solid archive.
const size_t kMaxMembers = 6;
const uint32_t kMaxCompared = 16u << 20;

struct Listed {
    std::string name;
    uint32_t size;
};

void Collect(const RAR_MEMBERINFO& info, void* user) {
    auto* members = static_cast<std::vector<Listed>*>(user);
    if (members->size() < kMaxMembers) members->push_back({info.pszName, info.dwUnpSize});
}

std::string Scrambled(const uint8_t* archive, size_t size) {
    std::string file = "velvfuzz";
    file += static_cast<char>(VELV_SCRAMBLE_MARKER);
    const size_t start = file.size();
    file.resize(start + size);
    for (size_t i = 0; i < size; i++) file[start + i] = static_cast<char>(archive[i] - VELV_SCRAMBLE_ADDEND);
    return file;
}

// The member an extraction by this name gives: the first of that name.
const Listed& FirstOfName(const std::vector<Listed>& members, const std::string& name) {
    for (const Listed& member : members)
        if (RAR_SameMember(member.name.c_str(), name.c_str())) return member;
    abort();
}

// What one walk over the archive gave for each member.
struct Walked {
    int result;
    uint32_t count, crc;
};

// With byPlace, only the member at that place among the file blocks is
// wanted and the walk ends after it.
struct WalkRun {
    std::vector<Walked> members;
    uint32_t unpacked;
    bool byPlace;
    size_t place, seen;
};

int WalkMember(const RAR_MEMBERINFO& info, void* user) {
    auto* run = static_cast<WalkRun*>(user);
    const size_t at = run->seen++;
    if (run->byPlace && at != run->place) return at < run->place ? 0 : -1;
    run->members.push_back({-1, 0, 0xFFFFFFFFu});
    run->unpacked = info.dwUnpSize;
    return 1;
}

int WalkData(const uint8_t* data, uint32_t count, void* user) {
    auto* run = static_cast<WalkRun*>(user);
    Walked& member = run->members.back();
    FUZZ_CHECK(count <= RAR_WINDOW_SIZE && member.count + count <= run->unpacked);
    member.count += count;
    member.crc = RAR_UpdateCRC(member.crc, data, count);
    return 1;
}

void WalkResult(const RAR_MEMBERINFO&, int result, void* user) {
    static_cast<WalkRun*>(user)->members.back().result = result;
}

bool PasswordWiped() {
    for (char c : g_RarState.szPassword)
        if (c) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const uint8_t options = data[0];
    data++, size--;
    std::string password;
    if (options & 2) {
        if (size < 1) return 0;
        size_t length = data[0] < size - 1 ? data[0] : size - 1;
        password.assign(reinterpret_cast<const char*>(data + 1), length);
        data += 1 + length, size -= 1 + length;
    }
    std::string scrambled;
    const char* path;
    if (options & 1) {
        scrambled = Scrambled(data, size);
        path = FUZZ_HostFile(reinterpret_cast<const uint8_t*>(scrambled.data()), scrambled.size());
    } else {
        path = FUZZ_HostFile(data, size);
    }

    std::vector<Listed> members;
    RAR_ListMembers(path, Collect, &members);
    WalkRun walk{};
    RAR_WalkArchive(path, password.c_str(), RAR_WALK{WalkMember, WalkData, WalkResult, &walk});
    FUZZ_CHECK(PasswordWiped());
    for (size_t i = 0; i < members.size(); i++) {
        const Listed& member = members[i];
        FUZZ_CHECK(i < walk.members.size());
        const Walked& walked = walk.members[i];
        if (options & 4) {
            WalkRun one{};
            one.byPlace = true;
            one.place = i;
            RAR_WalkArchive(path, password.c_str(), RAR_WALK{WalkMember, WalkData, WalkResult, &one});
            FUZZ_CHECK(PasswordWiped());
            FUZZ_CHECK(one.members.size() == 1);
            const Walked& placed = one.members[0];
            // (A damaged member's bytes may differ: past its data the
            // decoder reads what an earlier member left in its input.)
            FUZZ_CHECK(placed.result == walked.result);
            if (placed.result == RAR_MEMBER_OK)
                FUZZ_CHECK(placed.count == member.size && placed.count == walked.count && placed.crc == walked.crc);
            continue;
        }
        uint8_t* out = reinterpret_cast<uint8_t*>(1);
        uint32_t outSize = 1;
        int ok = RAR_ExtractMember(&out, &outSize, member.name.c_str(), path, password.c_str());
        FUZZ_CHECK(ok == 0 || ok == 1);
        FUZZ_CHECK(ok ? out != nullptr : out == nullptr && outSize == 0);
        FUZZ_CHECK(PasswordWiped());
        if (ok) FUZZ_CHECK(outSize == FirstOfName(members, member.name).size);
        // (A member too large for the fuzzer's allocation limit fails only
        // in the extraction.)
        if (&FirstOfName(members, member.name) == &member && member.size <= kMaxCompared) {
            FUZZ_CHECK((walked.result == RAR_MEMBER_OK) == (ok == 1));
            if (ok) FUZZ_CHECK(walked.count == outSize && ~walked.crc == RAR_CRC32(out, outSize));
        }
        free(out);
    }
    return 0;
}
