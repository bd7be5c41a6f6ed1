// Writing a whole archive file from input files.
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include "PackFs.h"
#include "RarWriter.h"
#include "TempFiles.h"
#include "files/Sys_FileReplace.h"

namespace {

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

// Reads errno when called, so the message must be built before another library call can change it.
std::string SystemError(const std::string& what, const std::string& path) {
    return what + " " + Quoted(path) + ": " + strerror(errno);
}

// A channel count of 0 passes as well; CRarEncoder then tries each count from 1 to 4.
bool CheckOptions(const RAR_WRITEOPTIONS& options, std::string* error) {
    if (options.nLevel < 0 || options.nLevel > 5)
        *error = "the method must be 0 to 5";
    else if (options.nChannels < 0 || options.nChannels > 4)
        *error = "the channel count must be 1 to 4";
    else if (options.bMultimedia && options.nLevel == 0)
        *error = "multimedia compression needs a method of 1 to 5";
    else if (options.password.size() > 255)
        *error = "the password is longer than 255 characters";
    else
        return true;
    return false;
}

// Stops at the first bad name. Names are compared byte for byte, so two that differ only in case
// count as different.
bool CheckNames(const std::vector<RAR_INPUT>& inputs, std::string* error) {
    std::set<std::string> seen;
    for (const RAR_INPUT& input : inputs) {
        if (input.name.empty())
            *error = "an empty member name for " + Quoted(input.path);
        else if (input.name.size() > RAR_MAX_NAME)
            *error =
                "the member name " + Quoted(input.name) + " is longer than " + std::to_string(RAR_MAX_NAME) + " bytes";
        else if (!seen.insert(input.name).second)
            *error = "the member name " + Quoted(input.name) + " is in the archive twice";
        else
            continue;
        return false;
    }
    return true;
}

// An input file read piece by piece.
class CFileSource : public CRarSource {
public:
    explicit CFileSource(FILE* file) : m_pFile(file) {}
    size_t Read(uint8_t* data, size_t size) override {
        size_t got = fread(data, 1, size, m_pFile);
        // A short count alone may just be the end of the file, and ferror tells the two apart. The
        // flag stays set once raised, also through Restart.
        if (got < size && ferror(m_pFile)) m_bFailed = true;
        return got;
    }
    bool Failed() const override { return m_bFailed; }
    bool Restart() override {
        clearerr(m_pFile);
        return fseeko(m_pFile, 0, SEEK_SET) == 0;
    }

private:
    FILE* m_pFile;
    bool m_bFailed = false;
};

// The archive file being written.
class CFileSink : public CRarSink {
public:
    explicit CFileSink(FILE* file) : m_pFile(file) {}
    bool Write(const uint8_t* data, size_t size) override {
        // Counted before the write, so a failed write has still moved Position(), by which
        // AddInput tells whether something was written for an input.
        m_qwEnd += size;
        return size == 0 || fwrite(data, 1, size, m_pFile) == size;
    }
    uint64_t Position() const override { return m_qwEnd; }
    bool Rewrite(uint64_t position, const uint8_t* data, size_t size) override {
        // Overwrites bytes already written and then returns to the end, where the next Write must
        // go. m_qwEnd is not changed, so the range has to lie below it.
        return fseeko(m_pFile, static_cast<off_t>(position), SEEK_SET) == 0 && fwrite(data, 1, size, m_pFile) == size &&
               fseeko(m_pFile, static_cast<off_t>(m_qwEnd), SEEK_SET) == 0;
    }
    bool Cut(uint64_t position) override {
        m_qwEnd = position;
        // The flush comes first because ftruncate works on the descriptor: bytes still in the
        // stream's buffer would otherwise land in the file after the cut. The seek then brings the
        // stream back to the new end, as writing on from the old offset would leave a gap of
        // zeros.
        return fflush(m_pFile) == 0 && ftruncate(fileno(m_pFile), static_cast<off_t>(position)) == 0 &&
               fseeko(m_pFile, static_cast<off_t>(position), SEEK_SET) == 0;
    }

private:
    FILE* m_pFile;
    uint64_t m_qwEnd = 0;
};

// The header fields of an input, from its file's status.
RAR_MEMBERATTR AttrOf(const RAR_INPUT& input, const struct stat& info) {
    RAR_MEMBERATTR attr;
    // bUnix wins over bHost, and with neither set the host and attributes keep the values a new
    // RAR_MEMBERATTR has. The Unix mode is stored whole, file type bits included.
    if (input.bUnix) {
        attr.byHost = RAR_HOST_UNIX;
        attr.dwAttr = static_cast<uint32_t>(info.st_mode);
    } else if (input.bHost) {
        PACKFS_HostAttributes(input.path.c_str(), &attr.byHost, &attr.dwAttr);
    }
    attr.bFolder = input.kind == RAR_INPUT::kFolder;
    return attr;
}

// A folder, or a link with its target as the data.
bool AddFolderOrLink(CRarWriter* writer, CFileSink* sink, const RAR_INPUT& input, std::string* error) {
    struct stat info;
    const bool folder = input.kind == RAR_INPUT::kFolder;
    if (PACKFS_LinkStat(input.path.c_str(), &info) != 0) {
        *error = SystemError("cannot open", input.path);
        return false;
    }
    // The kind was settled when the inputs were gathered, so it is checked again against the
    // status as it is now.
    if (folder ? !S_ISDIR(info.st_mode) : !PACKFS_IsLinkMode(info)) {
        *error = Quoted(input.path) + (folder ? " is no longer a folder" : " is no longer a symbolic link");
        return false;
    }
    // Stays empty for a folder, whose member therefore has no data.
    std::string target;
    if (!folder && !PACKFS_ReadLink(input.path.c_str(), &target)) {
        *error = SystemError("cannot read the link", input.path);
        return false;
    }
    CRarMemorySource source(reinterpret_cast<const uint8_t*>(target.data()), target.size());
    bool changed = false;
    if (writer->AddMember(sink, input.name, &source, target.size(), RAR_DosTime(info.st_mtime), AttrOf(input, info),
                          &changed))
        return true;
    error->clear();  // the archive's own failure, told by the caller
    return false;
}

// Adds one input to the archive. *skip tells that it could not be opened
// (nothing was written for it).
bool AddInput(CRarWriter* writer, CFileSink* sink, const RAR_INPUT& input, std::string* error, bool* skip) {
    *skip = false;
    if (input.kind != RAR_INPUT::kFile) {
        // Nothing is written when the file cannot be read.
        const uint64_t start = sink->Position();
        bool ok = AddFolderOrLink(writer, sink, input, error);
        *skip = !ok && sink->Position() == start;
        return ok;
    }
    // A Unix host's input was a file when found, and is not taken through a link now.
    FILE* file = PACKFS_OpenInput(input.path.c_str(), input.bUnix);
    if (!file) {
        *error = SystemError("cannot open", input.path);
        *skip = true;
        return false;
    }
    struct stat info;
    // Asks about the open file, not the path, so the size and type belong to what will be read
    // even if the path has been replaced meanwhile.
    bool ok = fstat(fileno(file), &info) == 0;
    if (ok && !S_ISREG(info.st_mode)) {
        *error = Quoted(input.path) + " is not a regular file";
        fclose(file);
        *skip = true;
        return false;
    }
    if (ok && static_cast<uint64_t>(info.st_size) > RAR_MAX_MEMBER_SIZE) {
        *error = Quoted(input.path) + " is too large for the archive (" + std::to_string(RAR_MAX_MEMBER_SIZE) +
                 " bytes at most)";
        // *skip stays false here, so an oversized input ends the whole run, unlike one that cannot
        // be opened or is not a regular file.
        fclose(file);
        return false;
    }
    CFileSource source(file);
    bool changed = false;
    errno = 0;
    if (ok)
        ok = writer->AddMember(sink, input.name, &source, static_cast<uint64_t>(info.st_size),
                               RAR_DosTime(info.st_mtime), AttrOf(input, info), &changed);
    if (!ok && changed)
        *error = "cannot read " + Quoted(input.path) + ": it changed while read";
    else if (!ok && source.Failed())
        *error = SystemError("cannot read", input.path);
    fclose(file);
    return ok;
}

// The folder part of a path ("." without one) and the name in it.
std::string FolderOf(const std::string& path) {
    // "a/b" gives "a", "/b" gives "/" and "b" gives ".", so the result can always be opened as a
    // folder path.
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

bool RAR_CreateArchive(const std::string& archive, const std::vector<RAR_INPUT>& inputs,
                       const RAR_WRITEOPTIONS& options, std::string* error, std::vector<std::string>* skipped) {
    // Both checks come before a file is created, so bad options or names leave the disk untouched.
    if (!CheckOptions(options, error) || !CheckNames(inputs, error)) return false;
    // The reader opens no longer path.
    if (archive.size() > RAR_MAX_PATH) {
        *error = "the archive path " + Quoted(archive) + " is longer than " + std::to_string(RAR_MAX_PATH) + " bytes";
        return false;
    }
    char resolved[PATH_MAX];
    if (!SYSFILE_ReplaceTarget(archive.c_str(), resolved, sizeof(resolved))) {
        *error = "the archive path " + Quoted(archive) + " leads to too long a path";
        return false;
    }
    // The new archive is written beside the file it replaces, under a name
    // that tells a later run whether its writer is gone.
    const std::string target = resolved, folderPath = FolderOf(target), prefix = NameOf(target) + ".";
    const std::string tag = target + "." + Velvpack_TempTag();
    std::string temp;
    CTempGuard guard;
    int fd = -1;
    // Tries the suffixes 0 to 99. Only a name already in use leads to another try; other errors
    // would just repeat and end the loop.
    for (unsigned attempt = 0; fd < 0 && attempt < 100; attempt++) {
        // Lasts to the end of the pass, so it covers both creating the file and telling the guard
        // its name. The replace and the release below are held together in the same way.
        CTempGuard::CHold hold;
        temp = tag + std::to_string(attempt);
        fd = PACKFS_CreateFile(PACKFS_CWD, temp.c_str());
        if (fd >= 0) guard.Set(PACKFS_CWD, temp);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        *error = SystemError("cannot create", archive);
        return false;
    }
    int folder = PACKFS_OpenPath(folderPath.c_str());
    // Clearing leftovers is best effort: a folder that cannot be opened does not stop the archive.
    // For the target "/x/a.rar" the prefix is "a.rar.", which the new temporary file's name begins
    // with too.
    if (folder >= 0) {
        Velvpack_RemoveStale(folder, prefix);
        PACKFS_Close(folder);
    }
    FILE* out = fdopen(fd, "wb");
    if (!out) {
        *error = SystemError("cannot write", archive);
        // Without a stream the descriptor is still ours to close. Once fdopen has succeeded,
        // fclose closes it.
        close(fd);
        return false;
    }
    CRarWriter writer(options);
    CFileSink sink(out);
    // An empty message after a failure means that the archive itself could not be written; the end
    // of the function then builds the text from errno.
    error->clear();
    bool ok = writer.Begin(&sink);
    for (size_t i = 0; ok && i < inputs.size(); i++) {
        bool skip = false;
        ok = AddInput(&writer, &sink, inputs[i], error, &skip);
        // A failure ends the loop unless the input can be skipped and the caller gave a list for
        // such inputs.
        if (ok || !skip || !skipped) continue;
        skipped->push_back(*error);
        // A message left here would later be reported in place of a real write failure.
        error->clear();
        ok = true;
    }
    // Saved at once, because the calls below, fclose among them, may change errno.
    int failure = ok ? 0 : errno;
    // The data is on the disk before the new file takes the archive's name.
    if (ok && (!SYSFILE_Sync(out) || !SYSFILE_KeepMode(out, target.c_str()))) ok = false, failure = errno;
    // Closing writes out what is still buffered and can fail by itself. The stream is closed after
    // an earlier failure too, but then the first error code is kept.
    if (fclose(out) != 0 && ok) ok = false, failure = errno;
    if (ok) {
        // The guard is released only once the replace has succeeded; on every other way out it
        // still has the temporary file's name.
        CTempGuard::CHold hold;
        if (PACKFS_Replace(temp.c_str(), target.c_str()))
            guard.Release();
        else
            ok = false, failure = errno;
    }
    if (!ok) {
        if (error->empty()) {
            // SystemError reads errno, so the saved code is put back first.
            errno = failure;
            *error = SystemError("cannot write", archive);
        }
        return false;
    }
    // The new archive already has its name here, so the result of this step does not change the
    // outcome.
    PACKFS_SyncFolder(folderPath.c_str());
    return true;
}
