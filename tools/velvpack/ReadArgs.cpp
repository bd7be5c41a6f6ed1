/*
 * Parses the arguments of the reading commands and words what they tell the user. The CReadArgs
 * constructor does the whole parse and stops at the first problem; a command then calls Expect and
 * checks Stop before it uses the arguments. Text taken from archives or paths goes through
 * Velvpack_Printable, which keeps what Utf8Length accepts and escapes the rest byte by byte. The
 * remaining functions check that an archive opens and turn the reader's result codes into
 * messages.
 */
#include "ReadArgs.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "files/Sys_FileReplace.h"
#include "files/rar/Rar_Format.h"
#include "files/rar/Rar_Reader.h"

namespace {

struct CommandUsage {
    const char* command;
    const char* usage;
};

// Velvpack_ReadUsage finds an entry by its command name. The options described here have to match
// the letters the command passes to CReadArgs, such as "v" for list and "p" for test.
const CommandUsage kUsages[] = {
    {"list",
     "usage: velvpack list [-v] ARCHIVE\n"
     "  -v            also the check value (CRC-32), attributes, host system and unpack version\n"},
    {"test",
     "usage: velvpack test [-p PASSWORD] ARCHIVE\n"
     "  -p PASSWORD   the password of encrypted members (default: the pack password setting)\n"},
    {"extract",
     "usage: velvpack extract [-p PASSWORD] [-f] ARCHIVE MEMBER [OUT]\n"
     "       velvpack extract [-p PASSWORD] [-f] -o DIR ARCHIVE [MEMBER...]\n"
     "  -o DIR        write every member, or the members named, below DIR with their folders\n"
     "  -f            replace files that exist (they are kept otherwise)\n"
     "  -p PASSWORD   the password of encrypted members (default: the pack password setting)\n"
     "Without -o the member goes to OUT (inside it when OUT is a folder) or to standard output.\n"},
};

void AppendByte(std::string* out, unsigned char c) {
    char hex[5];
    snprintf(hex, sizeof(hex), "\\x%02X", c);
    *out += hex;
}

// Length of the valid UTF-8 sequence at text (not a control character), or 0.
size_t Utf8Length(const unsigned char* text, size_t left) {
    unsigned char c = text[0];
    // The high bits of the first byte give the length. A continuation byte in first place, or 0xF8
    // and above, gives 0.
    size_t length = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
    if (!length || length > left) return 0;
    if (length == 1) return c >= 0x20 && c != 0x7F ? 1 : 0;
    // The mask drops the length bits: two bytes keep 0x1F, three 0x0F and four 0x07. For C3 A9
    // that leaves 3, and the loop makes it 3 << 6 | 0x29, which is 0xE9.
    uint32_t code = c & (0x7F >> length);
    for (size_t i = 1; i < length; i++) {
        if ((text[i] & 0xC0) != 0x80) return 0;
        code = code << 6 | (text[i] & 0x3F);
    }
    // The smallest code that needs each length. C0 AF decodes to 0x2F, below the 0x80 for two
    // bytes, so it is refused as overlong.
    static const uint32_t kLeast[5] = {0, 0, 0x80, 0x800, 0x10000};
    // Overlong forms, surrogates, C1 controls and values past Unicode are escaped.
    if (code < kLeast[length] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF || code < 0xA0) return 0;
    return length;
}

}  // namespace

// Parsing starts at argv[0], so the caller passes only what follows the command name. Positional
// arguments and the output folder are kept as pointers into argv, which must outlive this object.
CReadArgs::CReadArgs(const char* command, const char* options, int argc, char** argv) : m_pszCommand(command) {
    memset(m_szPassword, 0, sizeof(m_szPassword));
    bool optionsEnd = false;
    for (int i = 0; i < argc && !Stop(); i++) {
        const char* arg = argv[i];
        // A lone "-" counts as positional, as does everything after "--".
        bool option = !optionsEnd && arg[0] == '-' && arg[1] != '\0';
        // Set only for a dash and one letter that the command takes. Joined forms such as -pWORD
        // and letters of other commands leave it '\0' and end as unknown options.
        char letter = option && arg[2] == '\0' && arg[1] != '-' && strchr(options, arg[1]) ? arg[1] : '\0';
        if (!option) {
            m_Positional.push_back(arg);
        } else if (strcmp(arg, "--") == 0) {
            optionsEnd = true;
        } else if (strcmp(arg, "--help") == 0 || strcmp(arg, "-h") == 0) {
            fputs(Velvpack_ReadUsage(command), stdout);
            m_bHelp = true;
        } else if ((letter == 'p' || letter == 'o') && i + 1 >= argc) {
            Usage("needs a value:", arg);
        } else if (letter == 'p') {
            // The next word is the value even if it starts with a dash, and ++i keeps the loop
            // from reading it again as an argument.
            snprintf(m_szPassword, sizeof(m_szPassword), "%s", argv[++i]);
            m_bPasswordGiven = true;
        } else if (letter == 'o') {
            m_pszOutDir = argv[++i];
        } else if (letter == 'f') {
            m_bForce = true;
        } else if (letter == 'v') {
            m_bVerbose = true;
        } else {
            Usage("unknown option", std::string("'") + arg + "'");
        }
    }
    // An empty value given with -p still counts as given, so the setting does not replace it.
    if (!m_bPasswordGiven && strchr(options, 'p')) SYSFILE_GetPackPassword(m_szPassword);
}

CReadArgs::~CReadArgs() { SYSFILE_Wipe(m_szPassword, sizeof(m_szPassword)); }

// The nonzero status makes Stop true, which ends the parsing loop and keeps Expect from adding a
// second message.
int CReadArgs::Usage(const char* problem, const std::string& what) {
    fprintf(stderr, "velvpack %s: %s %s\n", m_pszCommand, problem, what.c_str());
    return m_nStatus = 2;
}

void CReadArgs::Expect(size_t least, size_t most) {
    if (Stop()) return;
    if (m_Positional.size() < least || m_Positional.size() > most)
        Usage("wrong number of arguments", std::string("(see velvpack ") + m_pszCommand + " --help)");
}

const char* Velvpack_ReadUsage(const char* command) {
    for (const CommandUsage& usage : kUsages)
        if (strcmp(usage.command, command) == 0) return usage.usage;
    return "";
}

std::string Velvpack_Printable(const std::string& name) {
    std::string out;
    const unsigned char* text = reinterpret_cast<const unsigned char*>(name.data());
    for (size_t i = 0; i < name.size();) {
        size_t length = Utf8Length(text + i, name.size() - i);
        if (!length) {
            // Only one byte is escaped before decoding starts again at the next, so a broken
            // sequence does not swallow the valid text behind it.
            AppendByte(&out, text[i++]);
            continue;
        }
        // A backslash that would read as the start of an escape is doubled.
        if (text[i] == '\\' && i + 1 < name.size() && text[i + 1] == 'x') out += '\\';
        out.append(name, i, length);
        i += length;
    }
    return out;
}

std::string Velvpack_PrintableMember(std::string name) {
    // This has to come before the escaping, or the backslashes of the \xHH forms would be turned
    // into slashes too.
    std::replace(name.begin(), name.end(), '\\', '/');
    return Velvpack_Printable(name);
}

void Velvpack_NoteSettingPassword() {
    static bool said = false;
    if (said) return;
    said = true;
    fputs(
        "velvpack: no -p given: encrypted members are read with the pack password setting "
        "(VELVANOR_PACK_PASSWORD, else the build's default)\n",
        stderr);
}

bool Velvpack_CanOpen(const char* path) {
    if (strlen(path) > RAR_MAX_PATH) {
        fprintf(stderr, "velvpack: %s: archive path too long (at most %d characters)\n",
                Velvpack_Printable(path).c_str(), RAR_MAX_PATH);
        return false;
    }
    FILE* file = fopen(path, "rb");
    if (!file) {
        fprintf(stderr, "velvpack: cannot open %s: %s\n", Velvpack_Printable(path).c_str(), strerror(errno));
        return false;
    }
    // The file is opened only to report a failure with the system's reason; the walk is given the
    // path, not this handle.
    fclose(file);
    return true;
}

void Velvpack_ReportWalk(const char* path, int walkResult, size_t members) {
    if (walkResult == RAR_LIST_NOTARCHIVE)
        fprintf(stderr, "velvpack: %s: not a RAR 2.x archive\n", Velvpack_Printable(path).c_str());
    else if (walkResult == RAR_LIST_DAMAGED)
        fprintf(stderr, "velvpack: %s: damaged archive (breaks off after %zu members)\n",
                Velvpack_Printable(path).c_str(), members);
}

const char* Velvpack_FailureReason(const RAR_MEMBERINFO& info, int result, const char* password) {
    switch (result) {
        case RAR_MEMBER_VERSION:
            return "unsupported unpack version";
        case RAR_MEMBER_SINK:
            return "cannot write it";
        case RAR_MEMBER_SUBBLOCK:
            return "not read: it follows a sub-block";
        case RAR_MEMBER_AFTERFAILED:
            return "not read: it follows a member that cannot be decoded";
        case RAR_MEMBER_NAME: {
            // Static because the caller gets a pointer into this string, which must stay valid
            // after the return.
            static const std::string text =
                "refused: its name is longer than " + std::to_string(RAR_MAX_NAME) + " bytes";
            return text.c_str();
        }
        default:
            break;
    }
    // A wrong password decrypts to wrong bytes and fails the check just as damage does, so the two
    // cannot be told apart here and the message names both.
    if (result == RAR_MEMBER_CHECK && (info.wFlags & RAR_FILE_ENCRYPTED))
        return password[0] ? "wrong password or damaged data" : "encrypted, no password";
    return "damaged data";
}
