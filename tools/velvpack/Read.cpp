// velvpack list, extract and test. Every member goes through the engine's
// own reader (RAR_ExtractMember), so the tool shows what the engine sees.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/rar/Rar_Reader.h"
#include "files/Sys_FilePack.h"
#include "Velvpack.h"
#include "files/rar/Rar_Format.h"

namespace {

struct Member {
    std::string name;
    uint16_t flags;
    uint32_t packSize;
    uint32_t unpSize;
    uint8_t unpVer;
    uint8_t method;
};

// The arguments of a reading command: -p PASSWORD, then the positional ones.
class ReadArgs {
public:
    ReadArgs(const char* command, int argc, char** argv, size_t least, size_t most) : m_bOk(true) {
        memset(m_szPassword, 0, sizeof(m_szPassword));
        bool havePassword = false;
        for (int i = 0; i < argc; i++) {
            if (strcmp(argv[i], "-p") == 0 && i + 1 < argc) {
                snprintf(m_szPassword, sizeof(m_szPassword), "%s", argv[++i]);
                havePassword = true;
            } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
                fprintf(stderr, "velvpack %s: unknown option '%s'\n", command, argv[i]);
                m_bOk = false;
            } else {
                m_Positional.push_back(argv[i]);
            }
        }
        if (m_Positional.size() < least || m_Positional.size() > most) {
            fprintf(stderr, "velvpack %s: wrong number of arguments (see velvpack without arguments)\n", command);
            m_bOk = false;
        }
        if (!havePassword) SYSFILE_GetPackPassword(m_szPassword);
    }
    ~ReadArgs() { explicit_bzero(m_szPassword, sizeof(m_szPassword)); }
    ReadArgs(const ReadArgs&) = delete;
    ReadArgs& operator=(const ReadArgs&) = delete;

    bool Ok() const { return m_bOk; }
    const char* Arg(size_t index) const { return index < m_Positional.size() ? m_Positional[index] : nullptr; }
    const char* Password() const { return m_szPassword; }

private:
    bool m_bOk;
    std::vector<const char*> m_Positional;
    char m_szPassword[SYSFILE_PASSWORD_SIZE];
};

void AddMember(const RAR_MEMBERINFO& info, void* user) {
    static_cast<std::vector<Member>*>(user)->push_back(
        {info.pszName, info.wFlags, info.dwPackSize, info.dwUnpSize, info.byUnpVer, info.byMethod});
}

// Reads the member list; false (with the message) when the archive cannot
// be read at all. damaged tells whether the walk stopped at a bad block.
bool ListArchive(const char* path, std::vector<Member>* members, bool* damaged) {
    if (strlen(path) > RAR_MAX_PATH) {
        fprintf(stderr, "velvpack: %s: archive path too long (at most %d characters)\n", path, RAR_MAX_PATH);
        return false;
    }
    FILE* file = fopen(path, "rb");
    if (!file) {
        fprintf(stderr, "velvpack: cannot open %s: %s\n", path, strerror(errno));
        return false;
    }
    fclose(file);
    int result = RAR_ListMembers(path, AddMember, members);
    if (result == RAR_LIST_NOTARCHIVE) {
        fprintf(stderr, "velvpack: %s: not a RAR 2.x archive\n", path);
        return false;
    }
    *damaged = result == RAR_LIST_DAMAGED;
    return true;
}

void ReportDamage(const char* path, size_t members) {
    fprintf(stderr, "velvpack: %s: damaged archive (breaks off after %zu members)\n", path, members);
}

// Why an extraction of this member failed, as far as its header tells.
const char* FailureReason(const Member& member, const char* password) {
    if (member.unpVer < RAR_UNPACK_OLDEST || member.unpVer > RAR_UNPACK_VERSION) return "unsupported unpack version";
    if (member.flags & RAR_FILE_ENCRYPTED)
        return password[0] ? "wrong password or damaged data" : "encrypted, no password";
    return "damaged data";
}

const char* MethodName(uint8_t method) {
    static const char* const kNames[] = {"stored", "m1", "m2", "m3", "m4", "m5"};
    return method >= RAR_METHOD_STORED && method <= RAR_METHOD_BEST ? kNames[method - RAR_METHOD_STORED] : "?";
}

bool WriteAll(FILE* file, const uint8_t* data, uint32_t size) { return fwrite(data, 1, size, file) == size; }

}  // namespace

int Velvpack_List(int argc, char** argv) {
    ReadArgs args("list", argc, argv, 1, 1);
    if (!args.Ok()) return 2;
    std::vector<Member> members;
    bool damaged = false;
    if (!ListArchive(args.Arg(0), &members, &damaged)) return 1;
    printf("%10s %10s  %-6s %3s  %-2s  %s\n", "Size", "Packed", "Method", "Ver", "", "Name");
    for (const Member& m : members)
        printf("%10u %10u  %-6s %3u  %c%c  %s\n", m.unpSize, m.packSize, MethodName(m.method), m.unpVer,
               m.flags & RAR_FILE_ENCRYPTED ? 'E' : ' ', m.flags & RAR_FILE_SOLID ? 'S' : ' ', m.name.c_str());
    printf("%zu member%s\n", members.size(), members.size() == 1 ? "" : "s");
    if (damaged) {
        ReportDamage(args.Arg(0), members.size());
        return 1;
    }
    return 0;
}

int Velvpack_Extract(int argc, char** argv) {
    ReadArgs args("extract", argc, argv, 2, 3);
    if (!args.Ok()) return 2;
    const char* archive = args.Arg(0);
    const char* name = args.Arg(1);
    std::vector<Member> members;
    bool damaged = false;
    if (!ListArchive(archive, &members, &damaged)) return 1;
    const Member* found = nullptr;
    for (const Member& m : members)
        if (!found && RAR_SameMember(m.name.c_str(), name)) found = &m;
    if (!found) {
        if (damaged) ReportDamage(archive, members.size());
        fprintf(stderr, "velvpack: %s: no member named %s\n", archive, name);
        return 1;
    }
    uint8_t* data = nullptr;
    uint32_t size = 0;
    if (!RAR_ExtractMember(&data, &size, name, archive, args.Password())) {
        fprintf(stderr, "velvpack: %s: %s: %s\n", archive, found->name.c_str(), FailureReason(*found, args.Password()));
        return 1;
    }
    const char* out = args.Arg(2);
    FILE* file = out ? fopen(out, "wb") : stdout;
    bool written = file && WriteAll(file, data, size);
    if (out && file) written = fclose(file) == 0 && written;
    if (!out) written = fflush(stdout) == 0 && written;
    free(data);
    if (!written) {
        fprintf(stderr, "velvpack: cannot write %s: %s\n", out ? out : "standard output", strerror(errno));
        return 1;
    }
    return 0;
}

int Velvpack_Test(int argc, char** argv) {
    ReadArgs args("test", argc, argv, 1, 1);
    if (!args.Ok()) return 2;
    const char* archive = args.Arg(0);
    std::vector<Member> members;
    bool damaged = false;
    if (!ListArchive(archive, &members, &damaged)) return 1;
    size_t failed = 0;
    for (size_t i = 0; i < members.size(); i++) {
        const Member& m = members[i];
        uint8_t* data = nullptr;
        uint32_t size = 0;
        // By place: members alike under the name rule are each tested.
        bool ok = RAR_ExtractMemberAt(&data, &size, static_cast<uint32_t>(i), archive, args.Password());
        free(data);
        if (ok) {
            printf("%s  %u  OK\n", m.name.c_str(), m.unpSize);
        } else {
            printf("%s  %u  FAILED (%s)\n", m.name.c_str(), m.unpSize, FailureReason(m, args.Password()));
            failed++;
        }
    }
    if (damaged) ReportDamage(archive, members.size());
    if (failed) fprintf(stderr, "velvpack: %s: %zu of %zu members failed\n", archive, failed, members.size());
    return failed || damaged ? 1 : 0;
}
