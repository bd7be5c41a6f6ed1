// velvpack create [options] ARCHIVE FILE...: writes a new RAR 2.x archive.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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
    "A FILE that is a folder adds every file below it.\n";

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
    explicit_bzero(password, sizeof(password));
    return copy;
}

// A member name from a path as given: no leading "/" or "./", no empty parts.
bool MemberName(const std::string& path, std::string* name) {
    name->clear();
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        std::string part = path.substr(start, end - start);
        if (part == "..") return false;
        if (!part.empty() && part != ".") *name += (name->empty() ? "" : "/") + part;
        start = end + 1;
    }
    return true;
}

// A folder on the way down, to notice links that lead back into it.
struct Folder {
    dev_t device;
    ino_t inode;
};

// The archive being written and its folder, kept out of the inputs: a
// second run over the folder that holds it must not pack it into itself.
struct Output {
    std::string tempPrefix;  // "a.rar.velvpack-": the start of its temporary files' names
    bool exists = false, folderKnown = false;
    struct stat file, folder;
};

Output OutputOf(const std::string& archive) {
    Output out;
    char resolved[PATH_MAX];
    if (!SYSFILE_ReplaceTarget(archive.c_str(), resolved, sizeof(resolved))) return out;
    const std::string target = resolved;
    const size_t slash = target.rfind('/');
    out.tempPrefix = target.substr(slash + 1) + ".velvpack-";
    out.exists = stat(target.c_str(), &out.file) == 0;
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    out.folderKnown = stat(folder.c_str(), &out.folder) == 0;
    return out;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Why the file at full is the archive or one of its temporary files, or null.
const char* OwnFile(const Output& out, const std::string& full, const struct stat& info) {
    if (out.exists && SameFile(info, out.file)) return "it is the archive being written";
    const size_t slash = full.rfind('/');
    const std::string name = full.substr(slash + 1);
    if (!out.folderKnown || name.compare(0, out.tempPrefix.size(), out.tempPrefix) != 0) return nullptr;
    const std::string folderPath = slash == std::string::npos ? "." : slash == 0 ? "/" : full.substr(0, slash);
    struct stat folder;
    return stat(folderPath.c_str(), &folder) == 0 && SameFile(folder, out.folder)
               ? "it is a temporary file of the archive being written"
               : nullptr;
}

// Adds the file, or every file below the folder in name order.
bool AddInputs(const std::string& base, const std::string& path, const Output& output, std::vector<Folder>* folders,
               std::vector<RAR_INPUT>* inputs, std::string* error) {
    std::string full = base.empty() ? path : base + "/" + path;
    struct stat info;
    if (stat(full.c_str(), &info) != 0) {
        *error = "cannot open '" + full + "': " + strerror(errno);
        return false;
    }
    if (S_ISREG(info.st_mode)) {
        if (const char* own = OwnFile(output, full, info)) {
            fprintf(stderr, "velvpack create: skipping '%s': %s\n", full.c_str(), own);
            return true;
        }
        RAR_INPUT input;
        if (!MemberName(path, &input.name)) {
            *error = "'" + path + "' is outside the folder of the archive's names (it has a '..' part)";
            return false;
        }
        input.path = full;
        inputs->push_back(input);
        return true;
    }
    if (!S_ISDIR(info.st_mode)) {
        *error = "'" + full + "' is neither a file nor a folder";
        return false;
    }
    for (const Folder& folder : *folders)
        if (folder.device == info.st_dev && folder.inode == info.st_ino) {
            *error = "'" + full + "' leads back into a folder it is in";
            return false;
        }
    DIR* dir = opendir(full.c_str());
    if (!dir) {
        *error = "cannot read the folder '" + full + "': " + strerror(errno);
        return false;
    }
    std::vector<std::string> children;
    while (dirent* entry = readdir(dir))
        if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) children.push_back(entry->d_name);
    closedir(dir);
    std::sort(children.begin(), children.end());
    std::string prefix = path.empty() || path.back() == '/' ? path : path + "/";
    folders->push_back({info.st_dev, info.st_ino});
    for (const std::string& child : children)
        if (!AddInputs(base, prefix + child, output, folders, inputs, error)) return false;
    folders->pop_back();
    return true;
}

}  // namespace

int Velvpack_Create(int argc, char** argv) {
    RAR_WRITEOPTIONS options;
    std::string base;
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
            base = argv[i];
        } else {
            return Usage(("unknown option '" + arg + "'").c_str());
        }
    }
    if (positional.size() < 2) return Usage("give the archive and at least one file");
    if (options.bMultimedia && options.nLevel == 0) return Usage("-mm needs a method of -m1 to -m5");

    std::vector<RAR_INPUT> inputs;
    std::string error;
    std::vector<Folder> folders;
    const Output output = OutputOf(positional[0]);
    for (size_t i = 1; i < positional.size(); i++)
        if (!AddInputs(base, positional[i], output, &folders, &inputs, &error)) return Fail(error);
    const bool created = RAR_CreateArchive(positional[0], inputs, options, &error);
    explicit_bzero(&options.password[0], options.password.size());
    return created ? 0 : Fail(error);
}
