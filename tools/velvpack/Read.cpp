// velvpack list and test. Testing reads the archive once through the
// engine's own reader, so the tool shows what the engine sees.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ReadArgs.h"
#include "Velvpack.h"
#include "files/rar/Rar_Format.h"
#include "files/rar/Rar_Reader.h"

namespace {

// A member kept after its callback has ended. The name lives in the string, and info.pszName is
// null in here.
struct Member {
    std::string name;
    RAR_MEMBERINFO info;
};

// RAR_ListMembers calls this with the vector that Velvpack_List handed it as user. The name
// pointer is cleared after the copy, so later code has to use the string, which does not depend on
// the reader's memory.
void AddMember(const RAR_MEMBERINFO& info, void* user) {
    auto* members = static_cast<std::vector<Member>*>(user);
    members->push_back({info.pszName, info});
    members->back().info.pszName = nullptr;
}

// Methods count up from RAR_METHOD_STORED, so three above it gives m3. The range test keeps other
// header values from indexing outside the table.
const char* MethodName(uint8_t method) {
    static const char* const kNames[] = {"stored", "m1", "m2", "m3", "m4", "m5"};
    return method >= RAR_METHOD_STORED && method <= RAR_METHOD_BEST ? kNames[method - RAR_METHOD_STORED] : "?";
}

const char* HostName(uint8_t host) {
    static const char* const kNames[] = {"DOS", "OS/2", "Win32", "Unix", "MacOS", "BeOS"};
    return host < sizeof(kNames) / sizeof(kNames[0]) ? kNames[host] : "?";
}

// The DOS time as "YYYY-MM-DD HH:MM:SS".
std::string DateTime(uint32_t dos) {
    // tm counts years from 1900 and months from 0: a tm_year of 98 with a tm_mon of 0 prints as
    // 1998-01.
    const tm t = RAR_DecodeDosTime(dos);
    char text[32];
    snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:%02d", 1900 + t.tm_year, t.tm_mon + 1, t.tm_mday, t.tm_hour,
             t.tm_min, t.tm_sec);
    return text;
}

// Attributes: a Unix host's mode as ls shows it with its octal value; the
// DOS flags (read-only, hidden, system, directory, archive) with their
// hexadecimal value.
std::string Attributes(const RAR_MEMBERINFO& info) {
    char text[40];
    uint32_t a = info.dwAttr;
    if (info.byHostOS == RAR_HOST_UNIX) {
        const char* kinds = "?pc?d?b?-?l?s???";
        // Bits 12 to 15 of the mode hold the file type: 0100644 gives 8, the '-' of a plain file,
        // and 040755 gives 4, a 'd'.
        char mode[11] = {kinds[(a >> 12) & 15]};
        // The mask moves from the owner's read bit to the others' execute bit, so 0644 becomes
        // rw-r--r--. Set-user-ID, set-group-ID and sticky bits show only in the octal value.
        for (int i = 0; i < 9; i++) mode[1 + i] = a & (0400 >> i) ? "rwx"[i % 3] : '-';
        mode[10] = '\0';
        snprintf(text, sizeof(text), "%s %o", mode, a);
    } else {
        snprintf(text, sizeof(text), "%c%c%c%c%c 0x%X", a & RAR_ATTR_READONLY ? 'R' : '-',
                 a & RAR_ATTR_HIDDEN ? 'H' : '-', a & RAR_ATTR_SYSTEM ? 'S' : '-', a & RAR_ATTR_DIRECTORY ? 'D' : '-',
                 a & RAR_ATTR_ARCHIVE ? 'A' : '-', a);
    }
    return text;
}

// The packed size as a share of the unpacked one: 250 of 1000 bytes gives 25.0%, and a member that
// grew shows more than 100%. An empty member gives 0.0%, which avoids a division by zero.
std::string Ratio(const RAR_MEMBERINFO& info) {
    char text[16];
    snprintf(text, sizeof(text), "%.1f%%", info.dwUnpSize ? 100.0 * info.dwPackSize / info.dwUnpSize : 0.0);
    return text;
}

// ---------------------------------------------------------------------------
// test

struct TestRun {
    const char* password;
    bool settingPassword;
    size_t members = 0, failed = 0;
};

// The note appears only if an encrypted member meets a password that came from the setting.
int TestMember(const RAR_MEMBERINFO& info, void* user) {
    TestRun* run = static_cast<TestRun*>(user);
    if (run->settingPassword && (info.wFlags & RAR_FILE_ENCRYPTED)) Velvpack_NoteSettingPassword();
    return 1;
}

// Testing only wants the verdict passed to TestResult, so the unpacked bytes are dropped.
int Discard(const uint8_t*, uint32_t, void*) { return 1; }

void TestResult(const RAR_MEMBERINFO& info, int result, void* user) {
    TestRun* run = static_cast<TestRun*>(user);
    run->members++;
    std::string name = Velvpack_PrintableMember(info.pszName);
    if (result == RAR_MEMBER_OK) {
        printf("%s  %u  OK\n", name.c_str(), info.dwUnpSize);
        return;
    }
    printf("%s  %u  FAILED (%s)\n", name.c_str(), info.dwUnpSize, Velvpack_FailureReason(info, result, run->password));
    run->failed++;
}

}  // namespace

// Collects the headers before printing any of them. A damaged archive still has the members found
// so far listed, then is reported and returns 1.
int Velvpack_List(int argc, char** argv) {
    CReadArgs args("list", "v", argc, argv);
    args.Expect(1, 1);
    if (args.Stop()) return args.Status();
    const char* archive = args.Arg(0);
    if (!Velvpack_CanOpen(archive)) return 1;
    std::vector<Member> members;
    int result = RAR_ListMembers(archive, AddMember, &members);
    if (result == RAR_LIST_NOTARCHIVE) {
        Velvpack_ReportWalk(archive, result, 0);
        return 1;
    }
    const bool verbose = args.Verbose();
    // The verbose heading is 41 characters wide, as is the details text built below, so a change
    // to one needs the same change to the other.
    printf("%10s %10s %6s  %-6s  %-19s  %s%-2s  %s\n", "Size", "Packed", "Ratio", "Method", "Modified",
           verbose ? "CRC-32    Attributes         Host   Ver  " : "", "", "Name");
    // Each size fits 32 bits but their sum may not: two members of 3 GB already pass that limit.
    uint64_t size = 0, packed = 0;
    for (const Member& m : members) {
        const RAR_MEMBERINFO& i = m.info;
        std::string details;
        if (verbose) {
            char text[80];
            snprintf(text, sizeof(text), "%08x  %-17s  %-5s  %3u  ", i.dwFileCRC, Attributes(i).c_str(),
                     HostName(i.byHostOS), i.byUnpVer);
            details = text;
        }
        printf("%10u %10u %6s  %-6s  %s  %s%c%c  %s\n", i.dwUnpSize, i.dwPackSize, Ratio(i).c_str(),
               MethodName(i.byMethod), DateTime(i.dwFileTime).c_str(), details.c_str(),
               i.wFlags & RAR_FILE_ENCRYPTED ? 'E' : ' ', i.wFlags & RAR_FILE_SOLID ? 'S' : ' ',
               Velvpack_PrintableMember(m.name).c_str());
        size += i.dwUnpSize;
        packed += i.dwPackSize;
    }
    printf("%zu member%s, %llu bytes, %llu packed\n", members.size(), members.size() == 1 ? "" : "s",
           static_cast<unsigned long long>(size), static_cast<unsigned long long>(packed));
    // Flushed so that the listing comes before the messages on standard error when both go to the
    // same place.
    fflush(stdout);
    // Listed whole, and reported: no command reads such a member.
    bool unnamed = false;
    for (const Member& m : members)
        if (m.name.size() > RAR_MAX_NAME) {
            fprintf(stderr, "velvpack: %s: %s: %s\n", Velvpack_Printable(archive).c_str(),
                    Velvpack_PrintableMember(m.name).c_str(), Velvpack_FailureReason(m.info, RAR_MEMBER_NAME, ""));
            unnamed = true;
        }
    Velvpack_ReportWalk(archive, result, members.size());
    return result == RAR_LIST_OK && !unnamed ? 0 : 1;
}

int Velvpack_Test(int argc, char** argv) {
    CReadArgs args("test", "p", argc, argv);
    args.Expect(1, 1);
    if (args.Stop()) return args.Status();
    const char* archive = args.Arg(0);
    if (!Velvpack_CanOpen(archive)) return 1;
    TestRun run;
    // This points into the buffer of args, which is wiped when args is destroyed, so args has to
    // outlive the walk.
    run.password = args.Password();
    run.settingPassword = args.PasswordFromSetting();
    RAR_WALK walk = {TestMember, Discard, TestResult, &run};
    int result = RAR_WalkArchive(archive, args.Password(), walk);
    // The last line sums up, for an archive that was read at all.
    if (result != RAR_LIST_NOTARCHIVE) printf("%zu passed, %zu failed.\n", run.members - run.failed, run.failed);
    fflush(stdout);
    Velvpack_ReportWalk(archive, result, run.members);
    if (run.failed)
        fprintf(stderr, "velvpack: %s: %zu of %zu members failed\n", Velvpack_Printable(archive).c_str(), run.failed,
                run.members);
    // Members that passed do not make up for a walk that broke off: three good ones followed by
    // damage still return 1.
    return run.failed || result != RAR_LIST_OK ? 1 : 0;
}
