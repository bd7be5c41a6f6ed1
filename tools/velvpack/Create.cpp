// velvpack create [options] ARCHIVE FILE...: writes a new RAR 2.x archive.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "PackFs.h"
#include "RarWriter.h"
#include "Velvpack.h"
#include "files/Sys_FilePack.h"
#include "files/Sys_FileReplace.h"

namespace {

const char kUsage[] =
    "usage: velvpack create [options] ARCHIVE FILE...\n"
    "  -m0 ... -m5   store, or compress from fast (1) to best (5); default -m3\n"
    "  -mm, -mmN     multimedia compression for sound and pictures, N audio channels (1 to 4)\n"
    "                or, without N, the count that codes each block smallest\n"
    "  -s            solid archive: each member continues the compression of the one before\n"
    "  -p PASSWORD   encrypt every member with this password\n"
    "  -P            encrypt with the pack password setting (VELVANOR_PACK_PASSWORD, else the build's)\n"
    "  --scramble    write the scrambled form the engine reads\n"
    "  -C DIR        FILEs are taken from DIR and named relative to it\n"
    "  -L            store what symbolic links point to instead of the links\n"
    "  --dos         a DOS host's members: no modes, links or folders; links are followed\n"
    "A FILE that is a folder adds it and everything below it. Files keep their Unix\n"
    "mode, links are stored as links and folders as folder members, empty ones too.\n"
    "On Windows members are a Win32 host's, with the files' attributes, and folders\n"
    "are not members of their own.\n";

int Usage(const char* problem) {
    fprintf(stderr, "velvpack create: %s\n%s", problem, kUsage);
    return 2;
}

int Fail(const std::string& problem) {
    fprintf(stderr, "velvpack create: %s\n", problem.c_str());
    return 1;
}

// The pack password setting, as the engine reads it.
std::string PackPassword() {
    char password[SYSFILE_PASSWORD_SIZE];
    SYSFILE_GetPackPassword(password);
    std::string copy = password;
    SYSFILE_Wipe(password, sizeof(password));
    return copy;
}

// A member name from a path as given: no leading "/" or "./", no empty parts
// (Windows: '\\' separates parts too).
bool MemberName(const std::string& path, std::string* name) {
    name->clear();
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of(PACKFS_SEPARATORS, start);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(start, end - start);
        if (part == "..") return false;
        if (!part.empty() && part != ".") *name += (name->empty() ? "" : "/") + part;
        start = end + 1;
    }
    return true;
}

// The archive being written and its folder, kept out of the inputs: a
// second run over the folder that holds it must not pack it into itself.
struct Output {
    std::string tempPrefix;  // "a.rar.velvpack-": the start of its temporary files' names
    bool exists = false, folderKnown = false;
    PACKFS_ID file, folder;
};

Output OutputOf(const std::string& archive) {
    Output out;
    char resolved[PATH_MAX];
    if (!SYSFILE_ReplaceTarget(archive.c_str(), resolved, sizeof(resolved))) return out;
    const std::string target = resolved;
    const size_t slash = target.rfind('/');
    out.tempPrefix = target.substr(slash + 1) + ".velvpack-";
    out.exists = PACKFS_IdOf(target.c_str(), &out.file);
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    out.folderKnown = PACKFS_IdOf(folder.c_str(), &out.folder);
    return out;
}

// Why the file at full is the archive or one of its temporary files, or null.
const char* OwnFile(const Output& out, const std::string& full) {
    PACKFS_ID file;
    if (out.exists && PACKFS_IdOf(full.c_str(), &file) && file == out.file) return "it is the archive being written";
    const size_t slash = full.rfind('/');
    const std::string name = full.substr(slash + 1);
    if (!out.folderKnown || name.compare(0, out.tempPrefix.size(), out.tempPrefix) != 0) return nullptr;
    const std::string folderPath = slash == std::string::npos ? "." : slash == 0 ? "/" : full.substr(0, slash);
    PACKFS_ID folder;
    return PACKFS_IdOf(folderPath.c_str(), &folder) && folder == out.folder
               ? "it is a temporary file of the archive being written"
               : nullptr;
}

// What a run is given to pack, and what it found.
struct Scan {
    std::string base;  // -C DIR
    Output output;
    bool keepUnix = PACKFS_UNIX_FILES;  // keep modes, links and folders (not --dos, nor on Windows)
    bool follow = !PACKFS_UNIX_FILES;   // take links for what they point to (-L, --dos, Windows)
    bool host = true;                   // Windows: the files' own attributes (not --dos)
    std::vector<PACKFS_ID> folders;     // on the way down, to notice links that lead back into one
    std::vector<RAR_INPUT> inputs;
    size_t skipped = 0;
};

void Skip(Scan* scan, const std::string& problem) {
    fprintf(stderr, "velvpack create: %s; skipped\n", problem.c_str());
    scan->skipped++;
}

bool AddInput(Scan* scan, const std::string& path, const std::string& full, RAR_INPUT::Kind kind, std::string* error) {
    RAR_INPUT input;
    if (!MemberName(path, &input.name)) {
        *error = "'" + path + "' is outside the folder of the archive's names (it has a '..' part)";
        return false;
    }
    // The folder the names start from is no member of its own.
    if (kind == RAR_INPUT::kFolder && input.name.empty()) return true;
    input.path = full;
    input.kind = kind;
    input.bUnix = scan->keepUnix;
    input.bHost = scan->host;
    scan->inputs.push_back(input);
    return true;
}

// Adds the file or link, or the folder and everything below it in name
// order. What cannot be read is skipped with a warning, as tar does; false
// only for a name the archive cannot hold.
bool AddInputs(Scan* scan, const std::string& path, std::string* error) {
    std::string full = scan->base.empty() ? path : scan->base + "/" + path;
    struct stat info;
    if ((scan->follow ? stat(full.c_str(), &info) : PACKFS_LinkStat(full.c_str(), &info)) != 0) {
        struct stat link;
        const bool dangling = errno == ENOENT && PACKFS_LinkStat(full.c_str(), &link) == 0;
        Skip(scan, dangling ? "'" + full + "' is a symbolic link that points to nothing"
                            : "cannot open '" + full + "': " + strerror(errno));
        return true;
    }
    if (PACKFS_IsLinkMode(info)) return AddInput(scan, path, full, RAR_INPUT::kLink, error);
    if (S_ISREG(info.st_mode)) {
        if (const char* own = OwnFile(scan->output, full)) {
            fprintf(stderr, "velvpack create: skipping '%s': %s\n", full.c_str(), own);
            return true;
        }
        return AddInput(scan, path, full, RAR_INPUT::kFile, error);
    }
    if (!S_ISDIR(info.st_mode)) {
        Skip(scan, "'" + full + "' is neither a file, a folder nor a symbolic link");
        return true;
    }
    PACKFS_ID id;
    const bool known = PACKFS_IdOf(full.c_str(), &id);
    for (const PACKFS_ID& folder : scan->folders)
        if (known && folder == id) {
            Skip(scan, "'" + full + "' leads back into a folder it is in");
            return true;
        }
    DIR* dir = opendir(full.c_str());
    if (!dir) {
        Skip(scan, "cannot read the folder '" + full + "': " + strerror(errno));
        return true;
    }
    std::vector<std::string> children;
    while (dirent* entry = readdir(dir))
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) children.push_back(entry->d_name);
    closedir(dir);
    std::sort(children.begin(), children.end());
    if (scan->keepUnix && !AddInput(scan, path, full, RAR_INPUT::kFolder, error)) return false;
    std::string prefix = path.empty() || path.back() == '/' ? path : path + "/";
    if (known) scan->folders.push_back(id);
    for (const std::string& child : children)
        if (!AddInputs(scan, prefix + child, error)) return false;
    if (known) scan->folders.pop_back();
    return true;
}

// The show's reader looks members up by its own rule: both slashes and '_'
// alike, ASCII letters without case. Names it cannot tell apart are still
// right for every other reader, so they are only pointed out.
void WarnSameToTheShow(const std::vector<RAR_INPUT>& inputs) {
    std::map<std::string, const std::string*> first;
    for (const RAR_INPUT& input : inputs) {
        if (input.kind == RAR_INPUT::kFolder) continue;  // the show reads files alone
        std::string key = input.name;
        for (char& c : key)
            if (c == '/' || c == '\\')
                c = '_';
            else if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        auto found = first.emplace(key, &input.name);
        if (!found.second)
            fprintf(stderr,
                    "velvpack create: '%s' and '%s' are one name to the show, which reads the first (letter case, "
                    "'_', '/' and '\\' do not tell its names apart)\n",
                    found.first->second->c_str(), input.name.c_str());
    }
}

}  // namespace

int Velvpack_Create(int argc, char** argv) {
    RAR_WRITEOPTIONS options;
    Scan scan;
    bool password = false;
    std::vector<std::string> positional;
    bool optionsEnd = false;
    for (int i = 0; i < argc; i++) {
        std::string arg = argv[i];
        if (optionsEnd || arg.size() < 2 || arg[0] != '-') {
            positional.push_back(arg);
        } else if (arg == "--") {
            optionsEnd = true;
        } else if (arg == "-h" || arg == "--help") {
            fputs(kUsage, stdout);
            return 0;
        } else if (arg.size() == 3 && arg.compare(0, 2, "-m") == 0 && arg[2] >= '0' && arg[2] <= '5') {
            options.nLevel = arg[2] - '0';
        } else if (arg == "-mm" ||
                   (arg.size() == 4 && arg.compare(0, 3, "-mm") == 0 && arg[3] >= '1' && arg[3] <= '4')) {
            options.bMultimedia = true;
            options.nChannels = arg.size() == 4 ? arg[3] - '0' : 0;
        } else if (arg == "-s") {
            options.bSolid = true;
        } else if (arg == "-p" || arg == "-P") {
            if (password) return Usage("give one password, with -p or -P");
            if (arg == "-p" && ++i >= argc) return Usage("-p needs a password");
            // An empty setting means members the engine reads unencrypted.
            options.password = arg == "-p" ? argv[i] : PackPassword();
            if (arg == "-p" && options.password.empty()) return Usage("the password is empty");
            password = true;
        } else if (arg == "--scramble") {
            options.bScramble = true;
        } else if (arg == "-C") {
            if (++i >= argc) return Usage("-C needs a folder");
            scan.base = argv[i];
        } else if (arg == "-L") {
            scan.follow = true;
        } else if (arg == "--dos") {
            scan.keepUnix = scan.host = false;
            scan.follow = true;
        } else {
            return Usage(("unknown option '" + arg + "'").c_str());
        }
    }
    if (positional.size() < 2) return Usage("give the archive and at least one file");
    if (options.bMultimedia && options.nLevel == 0) return Usage("-mm needs a method of -m1 to -m5");

    scan.output = OutputOf(positional[0]);
    std::string error;
    for (size_t i = 1; i < positional.size(); i++)
        if (!AddInputs(&scan, positional[i], &error)) return Fail(error);
    // An archive of nothing would only replace one that holds something.
    if (scan.inputs.empty() && scan.skipped) return Fail("nothing left to pack; no archive written");
    WarnSameToTheShow(scan.inputs);
    // Folders go after the files: a reader then gives a folder its mode
    // once what is in it is written, and in a solid archive no member
    // follows a folder (a third-party reader loses its place there).
    std::stable_partition(scan.inputs.begin(), scan.inputs.end(),
                          [](const RAR_INPUT& input) { return input.kind != RAR_INPUT::kFolder; });
    std::vector<std::string> skipped;
    const bool created = RAR_CreateArchive(positional[0], scan.inputs, options, &error, &skipped);
    SYSFILE_Wipe(&options.password[0], options.password.size());
    if (!created) return Fail(error);
    for (const std::string& problem : skipped) Skip(&scan, problem);
    if (scan.skipped)
        fprintf(stderr, "velvpack create: %zu input%s skipped, the archive holds the rest\n", scan.skipped,
                scan.skipped == 1 ? "" : "s");
    return scan.skipped ? 1 : 0;
}
