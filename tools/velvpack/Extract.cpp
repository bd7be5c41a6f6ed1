// velvpack extract: one member to a file or standard output, or every
// member (or the members named) below a folder. Members are decoded in one
// pass through the engine's reader and written as they come; a file takes
// its place only once its check value matched.
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <set>
#include <string>
#include <vector>

#include "ExtractFolders.h"
#include "PackFs.h"
#include "ReadArgs.h"
#include "TempFiles.h"
#include "Velvpack.h"
#include "files/rar/Rar_Format.h"
#include "files/rar/Rar_Reader.h"

namespace {

PACKFS_FINISH FinishOf(const RAR_MEMBERINFO& info) {
    return {info.dwFileTime, info.byHostOS == RAR_HOST_UNIX, (info.dwAttr & RAR_ATTR_READONLY) != 0, info.dwAttr};
}

// A Unix host's symbolic link: its data is the link's target.
bool IsLink(const RAR_MEMBERINFO& info) {
    return info.byHostOS == RAR_HOST_UNIX && (info.dwAttr & 0170000) == 0120000 &&
           (info.wFlags & RAR_FILE_DIRECTORY) != RAR_FILE_DIRECTORY;
}

// A file written under a temporary name in its folder and moved to its
// name once complete; dropped otherwise, also when a signal ends the
// program. The first file in a folder removes what a run that is gone
// left there.
class COutputFile {
public:
    ~COutputFile() { Discard(); }
    bool Open(int folder, const std::string& name) {
        Discard();
        m_nFolder = PACKFS_Dup(folder);
        m_Name = name;
        if (m_nFolder >= 0) Velvpack_RemoveStale(m_nFolder, ".");
        for (int attempt = 0; m_nFolder >= 0 && attempt < 100; attempt++) {
            CTempGuard::CHold hold;
            m_Temp = "." + Velvpack_TempTag() + std::to_string(s_nCounter++);
            m_nFile = PACKFS_CreateFile(m_nFolder, m_Temp.c_str());
            if (m_nFile >= 0) m_Guard.Set(m_nFolder, m_Temp);
            if (m_nFile >= 0 || errno != EEXIST) break;
        }
        if (m_nFile < 0) m_Temp.clear();
        return m_nFile >= 0;
    }
    bool Write(const uint8_t* data, uint32_t count) {
        while (count) {
            ssize_t done = write(m_nFile, data, count);
            if (done < 0 && errno == EINTR) continue;
            if (done <= 0) return false;
            data += done;
            count -= static_cast<uint32_t>(done);
        }
        return true;
    }
    // Gives the file its permissions and time and moves it to its name,
    // replacing what is there only when replace is set.
    bool Commit(const RAR_MEMBERINFO& info, bool replace) {
        bool ok = PACKFS_FinishFile(m_nFile, m_nFolder, m_Temp.c_str(), FinishOf(info));
        m_nFile = -1;
        if (ok) ok = MoveToName(replace);
        int error = errno;
        Discard();
        errno = error;
        return ok;
    }
    // Puts a symbolic link to target in the file's place instead, with the
    // member's time, and moves it to its name as Commit does.
    bool CommitLink(const RAR_MEMBERINFO& info, const std::string& target, bool replace) {
        bool ok = close(m_nFile) == 0;
        m_nFile = -1;
        {
            CTempGuard::CHold hold;
            ok = ok && PACKFS_Remove(m_nFolder, m_Temp.c_str()) &&
                 PACKFS_MakeLink(m_nFolder, m_Temp.c_str(), target, info.dwFileTime);
        }
        ok = ok && MoveToName(replace);
        int error = errno;
        Discard();
        errno = error;
        return ok;
    }
    void Discard() {
        CTempGuard::CHold hold;
        if (m_nFile >= 0) close(m_nFile);
        if (m_nFolder >= 0 && !m_Temp.empty()) PACKFS_Remove(m_nFolder, m_Temp.c_str());
        if (m_nFolder >= 0) PACKFS_Close(m_nFolder);
        m_nFile = m_nFolder = -1;
        m_Temp.clear();
        m_Guard.Release();
    }

private:
    // The move and the end of the signals' duty are one step.
    bool MoveToName(bool replace) {
        CTempGuard::CHold hold;
        if (!PACKFS_Move(m_nFolder, m_Temp.c_str(), m_Name.c_str(), replace)) return false;
        Moved();
        return true;
    }
    void Moved() {
        m_Temp.clear();
        m_Guard.Release();
    }

    static unsigned s_nCounter;
    int m_nFolder = -1, m_nFile = -1;
    std::string m_Name, m_Temp;
    CTempGuard m_Guard;
};

unsigned COutputFile::s_nCounter = 0;

// ---------------------------------------------------------------------------
// Names below the target folder

// The parts of a member name as a path below the target, or the reason it
// is refused. Both slashes separate parts; empty and "." parts drop out.
bool SafeParts(const std::string& name, std::vector<std::string>* parts, const char** why) {
    parts->clear();
    if (!name.empty() && (name[0] == '/' || name[0] == '\\')) {
        *why = "it is an absolute path";
        return false;
    }
    if (name.size() >= 2 && name[1] == ':' && isalpha(static_cast<unsigned char>(name[0]))) {
        *why = "it starts with a drive letter";
        return false;
    }
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) end = name.size();
        std::string part = name.substr(start, end - start);
        if (part == "..") {
            *why = "it has a '..' part and would leave the folder";
            return false;
        }
        if (!part.empty() && part != "." && (*why = PACKFS_BadPart(part))) return false;
        if (!part.empty() && part != ".") parts->push_back(part);
        start = end + 1;
    }
    if (parts->empty()) *why = "it names no file";
    return !parts->empty();
}

bool Exists(int folder, const std::string& name) { return PACKFS_Exists(folder, name.c_str()); }

std::string Joined(const std::vector<std::string>& parts) {
    std::string path;
    for (const std::string& part : parts) path += (path.empty() ? "" : "/") + part;
    return path;
}

// "name.ext" as "name-2.ext", "name-3.ext" ...
std::string Numbered(const std::string& name, int number) {
    size_t dot = name.rfind('.');
    if (dot == 0 || dot == std::string::npos) dot = name.size();
    return name.substr(0, dot) + "-" + std::to_string(number) + name.substr(dot);
}

// ---------------------------------------------------------------------------
// The run

// A folder member, given its mode and time once everything below it is written.
struct FolderMember {
    std::vector<std::string> parts;
    RAR_MEMBERINFO info;
};

struct ExtractRun {
    const char* archive;
    const CReadArgs* args;
    std::vector<const char*> names;  // members asked for; none: all
    std::vector<bool> found, exact;  // exact: a member has just that name, so the show's rule is not used
    int root = -1;                   // the target folder
    const char* outPath = nullptr;   // one member: its file, or null for standard output
    bool single = false, done = false;
    std::set<std::string> written;
    CExtractFolders folders;
    COutputFile file;
    std::string shown;       // the member's name where it was written
    bool link = false;       // the member is a symbolic link, its target collected in linkTarget
    bool unixNoted = false;  // told that a Unix host's modes and links are not kept here
    std::string linkTarget;
    std::vector<FolderMember> folderMembers;
    size_t failed = 0, members = 0;

    bool ToStdout() const { return single && !outPath; }
};

void Problem(ExtractRun* run, const std::string& name, const std::string& what) {
    fprintf(stderr, "velvpack: %s: %s: %s\n", Velvpack_Printable(run->archive).c_str(),
            Velvpack_PrintableMember(name).c_str(), what.c_str());
    run->failed++;
}

// A name with '/' between its parts, as the archive's '\\' is printed.
std::string Slashed(std::string name) {
    for (char& c : name)
        if (c == '\\') c = '/';
    return name;
}

// A name asked for takes the member of just that name when there is one,
// else those the show's rule (letter case, '_' and both slashes alike) finds.
bool Asked(ExtractRun* run, const char* name) {
    bool asked = run->names.empty();
    for (size_t i = 0; i < run->names.size(); i++) {
        if (run->single && run->found[i]) continue;
        const bool same = run->exact[i] ? Slashed(name) == Slashed(run->names[i]) : RAR_SameMember(name, run->names[i]);
        if (same) asked = run->found[i] = true;
    }
    return asked;
}

void NoteExact(const RAR_MEMBERINFO& info, void* user) {
    ExtractRun* run = static_cast<ExtractRun*>(user);
    for (size_t i = 0; i < run->names.size(); i++)
        if (Slashed(info.pszName) == Slashed(run->names[i])) run->exact[i] = true;
}

// Where a member goes below the folder: folders made, a free name chosen.
int PrepareInFolder(ExtractRun* run, const RAR_MEMBERINFO& info) {
    std::vector<std::string> parts;
    const char* why = nullptr;
    if (!SafeParts(info.pszName, &parts, &why)) {
        Problem(run, info.pszName, std::string("refused: ") + why);
        return 0;
    }
    const bool folderOnly = (info.wFlags & RAR_FILE_DIRECTORY) == RAR_FILE_DIRECTORY;
    std::string reason;
    int folder = run->folders.Open(run->root, parts, folderOnly ? parts.size() : parts.size() - 1, &reason);
    if (folder < 0) {
        Problem(run, info.pszName, "refused: " + reason);
        return 0;
    }
    if (folderOnly) {
        PACKFS_Close(folder);
        run->folderMembers.push_back({parts, info});
        run->folderMembers.back().info.pszName = nullptr;
        return 0;
    }
    std::string path = Joined(parts);
    if (run->written.count(path)) {
        std::vector<std::string> other = parts;
        for (int number = 2; run->written.count(Joined(other)) || Exists(folder, other.back()); number++)
            other.back() = Numbered(parts.back(), number);
        fprintf(stderr, "velvpack: %s: another member has the same name; written as %s\n",
                Velvpack_PrintableMember(info.pszName).c_str(), Velvpack_Printable(Joined(other)).c_str());
        parts = other;
        path = Joined(parts);
    }
    run->written.insert(path);
    if (!run->args->Force() && Exists(folder, parts.back())) {
        fprintf(stderr, "velvpack: %s exists and is kept (-f replaces it)\n", Velvpack_Printable(path).c_str());
        PACKFS_Close(folder);
        return 0;
    }
    bool opened = run->file.Open(folder, parts.back());
    PACKFS_Close(folder);
    run->shown = path;
    if (!opened)
        Problem(run, info.pszName, std::string("cannot write ") + Velvpack_Printable(path) + ": " + strerror(errno));
    return opened ? 1 : 0;
}

// One member to OUT (through a file beside it) or to standard output. An
// OUT that is a folder gets the member under its last name part inside; an
// OUT that exists is kept unless -f, as below a folder.
int PrepareSingle(ExtractRun* run, const RAR_MEMBERINFO& info) {
    if (run->ToStdout()) return 1;
    std::string out = run->outPath;
    struct stat target;
    if (stat(out.c_str(), &target) == 0 && S_ISDIR(target.st_mode)) {
        std::vector<std::string> parts;
        const char* why = nullptr;
        if (!SafeParts(info.pszName, &parts, &why)) {
            Problem(run, info.pszName, std::string("refused: ") + why);
            return 0;
        }
        out += (strchr(PACKFS_SEPARATORS, out.back()) ? "" : "/") + parts.back();
    }
    if (!run->args->Force() && PACKFS_Exists(PACKFS_CWD, out.c_str())) {
        fprintf(stderr, "velvpack: %s exists and is kept (-f replaces it)\n", Velvpack_Printable(out).c_str());
        run->failed++;
        return 0;
    }
    size_t slash = out.find_last_of(PACKFS_SEPARATORS);
    std::string folderPath = slash == std::string::npos ? "." : slash == 0 ? "/" : out.substr(0, slash);
    int folder = PACKFS_OpenPath(folderPath.c_str());
    bool opened = folder >= 0 && run->file.Open(folder, out.substr(slash + 1));
    if (folder >= 0) PACKFS_Close(folder);
    run->shown = out;
    if (!opened) {
        fprintf(stderr, "velvpack: cannot write %s: %s\n", Velvpack_Printable(out).c_str(), strerror(errno));
        run->failed++;
    }
    return opened ? 1 : 0;
}

int ExtractMember(const RAR_MEMBERINFO& info, void* user) {
    ExtractRun* run = static_cast<ExtractRun*>(user);
    if (run->done) return -1;
    if (!Asked(run, info.pszName)) return 0;
    if (run->args->PasswordFromSetting() && (info.wFlags & RAR_FILE_ENCRYPTED)) Velvpack_NoteSettingPassword();
    if (run->single) run->done = true;
    // The walk refuses a name past the limit, and Result reports it.
    if (strlen(info.pszName) > RAR_MAX_NAME) return 1;
    if (run->single && (info.wFlags & RAR_FILE_DIRECTORY) == RAR_FILE_DIRECTORY) {
        Problem(run, info.pszName, "it is a folder (-o DIR extracts it with what is below it)");
        return 0;
    }
    if (info.byHostOS == RAR_HOST_UNIX && !PACKFS_UNIX_FILES && !run->ToStdout() && !run->unixNoted) {
        fprintf(stderr,
                "velvpack: %s: Unix permissions are not restored here, and symbolic links are written as "
                "files that hold their target\n",
                Velvpack_Printable(run->archive).c_str());
        run->unixNoted = true;
    }
    run->link = IsLink(info) && !run->ToStdout() && PACKFS_UNIX_FILES;
    run->linkTarget.clear();
    return run->single ? PrepareSingle(run, info) : PrepareInFolder(run, info);
}

int ExtractData(const uint8_t* data, uint32_t count, void* user) {
    ExtractRun* run = static_cast<ExtractRun*>(user);
    if (run->ToStdout()) return fwrite(data, 1, count, stdout) == count;
    if (!run->link) return run->file.Write(data, count);
    if (run->linkTarget.size() + count >= PATH_MAX || memchr(data, 0, count)) {
        errno = ENAMETOOLONG;
        return 0;
    }
    run->linkTarget.append(reinterpret_cast<const char*>(data), count);
    return 1;
}

void ExtractResult(const RAR_MEMBERINFO& info, int result, void* user) {
    ExtractRun* run = static_cast<ExtractRun*>(user);
    run->members++;
    if (result == RAR_MEMBER_OK && run->ToStdout()) {
        if (fflush(stdout) == 0) return;
        result = RAR_MEMBER_SINK;
    }
    if (result == RAR_MEMBER_OK && (run->link ? run->file.CommitLink(info, run->linkTarget, run->args->Force())
                                              : run->file.Commit(info, run->args->Force())))
        return;
    if (result == RAR_MEMBER_OK) result = RAR_MEMBER_SINK;
    std::string where = run->ToStdout() ? "standard output" : Velvpack_Printable(run->shown);
    const char* reason = Velvpack_FailureReason(info, result, run->args->Password());
    Problem(run, info.pszName, result == RAR_MEMBER_SINK ? "cannot write " + where + ": " + strerror(errno) : reason);
    run->file.Discard();
}

// The folder members' modes (a Unix host's) and times, deepest first, so
// that a folder that is not writable was written into first.
void FinishFolders(ExtractRun* run) {
    for (auto at = run->folderMembers.rbegin(); at != run->folderMembers.rend(); ++at) {
        std::string why;
        int folder = run->folders.Open(run->root, at->parts, at->parts.size(), &why);
        if (folder < 0) continue;
        PACKFS_FinishFolder(folder, FinishOf(at->info));
        PACKFS_Close(folder);
    }
}

int RunExtract(ExtractRun& run) {
    if (!Velvpack_CanOpen(run.archive)) return 1;
    run.found.assign(run.names.size(), false);
    run.exact.assign(run.names.size(), false);
    if (!run.names.empty()) RAR_ListMembers(run.archive, NoteExact, &run);
    RAR_WALK walk = {ExtractMember, ExtractData, ExtractResult, &run};
    int result = RAR_WalkArchive(run.archive, run.args->Password(), walk);
    FinishFolders(&run);
    Velvpack_ReportWalk(run.archive, result, run.members);
    bool missing = false;
    for (size_t i = 0; i < run.names.size(); i++)
        if (!run.found[i]) {
            fprintf(stderr, "velvpack: %s: no member named %s\n", Velvpack_Printable(run.archive).c_str(),
                    Velvpack_Printable(run.names[i]).c_str());
            missing = true;
        }
    return run.failed || missing || result != RAR_LIST_OK ? 1 : 0;
}

// Makes the folder and the parents it lacks, as mkdir -p; what fails shows
// when the folder is opened.
void MakeFolders(const std::string& path) {
    for (size_t slash = path.find_first_of(PACKFS_SEPARATORS, 1);;
         slash = path.find_first_of(PACKFS_SEPARATORS, slash + 1)) {
        PACKFS_MakeFolder(PACKFS_CWD, path.substr(0, slash).c_str(), 0777);
        if (slash == std::string::npos) break;
    }
}

}  // namespace

int Velvpack_Extract(int argc, char** argv) {
    CReadArgs args("extract", "pfo", argc, argv);
    if (args.OutDir())
        args.Expect(1, SIZE_MAX);
    else
        args.Expect(2, 3);
    if (args.Stop()) return args.Status();
    ExtractRun run;
    run.archive = args.Arg(0);
    run.args = &args;
    if (!args.OutDir()) {
        run.single = true;
        run.names.push_back(args.Arg(1));
        run.outPath = args.Arg(2);
        return RunExtract(run);
    }
    for (size_t i = 1; i < args.Count(); i++) run.names.push_back(args.Arg(i));
    MakeFolders(args.OutDir());
    run.root = PACKFS_OpenPath(args.OutDir());
    if (run.root < 0) {
        fprintf(stderr, "velvpack: cannot open the folder %s: %s\n", Velvpack_Printable(args.OutDir()).c_str(),
                strerror(errno));
        return 1;
    }
    int status = RunExtract(run);
    PACKFS_Close(run.root);
    return status;
}
