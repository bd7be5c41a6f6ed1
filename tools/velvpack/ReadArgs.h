// The arguments of the reading commands (list, test, extract) and the way
// member names reach a terminal.
#pragma once

#include <string>
#include <vector>

#include "files/Sys_FilePack.h"

// -p PASSWORD, -f, -o DIR, -v, --help and "--" (ends the options), then the
// positional arguments. Options the command does not take are refused.
class CReadArgs {
public:
    // options: the letters of the options the command takes ("pfo", "pv").
    CReadArgs(const char* command, const char* options, int argc, char** argv);
    ~CReadArgs();
    CReadArgs(const CReadArgs&) = delete;
    CReadArgs& operator=(const CReadArgs&) = delete;

    // True when the command ends here (wrong usage, or --help was shown)
    // with Status(): 2 or 0.
    bool Stop() const { return m_nStatus || m_bHelp; }
    int Status() const { return m_nStatus; }
    // Refuses a positional count outside least..most.
    void Expect(size_t least, size_t most);
    size_t Count() const { return m_Positional.size(); }
    const char* Arg(size_t index) const { return index < m_Positional.size() ? m_Positional[index] : nullptr; }
    const char* Password() const { return m_szPassword; }
    // True when no -p was given and the pack password setting stands in.
    bool PasswordFromSetting() const { return !m_bPasswordGiven && m_szPassword[0]; }
    bool Force() const { return m_bForce; }
    bool Verbose() const { return m_bVerbose; }
    const char* OutDir() const { return m_pszOutDir; }

private:
    int Usage(const char* problem, const std::string& what);

    const char* m_pszCommand;
    int m_nStatus = 0;
    bool m_bHelp = false;
    bool m_bPasswordGiven = false;
    bool m_bForce = false;
    bool m_bVerbose = false;
    const char* m_pszOutDir = nullptr;
    std::vector<const char*> m_Positional;
    char m_szPassword[SYSFILE_PASSWORD_SIZE];
};

// The usage lines of the reading commands, for --help.
const char* Velvpack_ReadUsage(const char* command);

// A name as it may go to a terminal: valid UTF-8 stays, control characters
// and other bytes become \xHH (a backslash that starts such a form is
// doubled, so the text reads back unambiguously).
std::string Velvpack_Printable(const std::string& name);

// A member's name as extract takes it back: both slashes separate its parts
// and are printed as '/', so every backslash left starts a \xHH form.
std::string Velvpack_PrintableMember(std::string name);

// Says once on standard error that the pack password setting was used.
void Velvpack_NoteSettingPassword();

struct RAR_MEMBERINFO;

// Checks that the archive can be opened before a walk; false with the message.
bool Velvpack_CanOpen(const char* path);
// The messages of a walk that could not read the archive, or that broke off.
void Velvpack_ReportWalk(const char* path, int walkResult, size_t members);
// Why a member came out as it did (a RAR_MEMBER_ result other than OK).
const char* Velvpack_FailureReason(const RAR_MEMBERINFO& info, int result, const char* password);
