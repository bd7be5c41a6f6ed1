// Writing a whole archive file from input files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

#include "RarWriter.h"

namespace {

std::string Quoted(const std::string& text) { return "'" + text + "'"; }

std::string SystemError(const std::string& what, const std::string& path) {
    return what + " " + Quoted(path) + ": " + strerror(errno);
}

// The reader's name rule: both slashes alike, letters without case.
std::string NameKey(const std::string& name) {
    std::string key = name;
    for (char& c : key) c = c == '/' || c == '\\' ? '_' : static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return key;
}

bool CheckOptions(const RAR_WRITEOPTIONS& options, std::string* error) {
    if (options.nLevel < 0 || options.nLevel > 5) *error = "the method must be 0 to 5";
    else if (options.nChannels < 0 || options.nChannels > 4) *error = "the channel count must be 1 to 4";
    else if (options.bMultimedia && options.nLevel == 0) *error = "multimedia compression needs a method of 1 to 5";
    else if (options.password.size() > 255) *error = "the password is longer than 255 characters";
    else return true;
    return false;
}

bool CheckNames(const std::vector<RAR_INPUT>& inputs, std::string* error) {
    std::set<std::string> seen;
    for (const RAR_INPUT& input : inputs) {
        if (input.name.empty()) *error = "an empty member name for " + Quoted(input.path);
        else if (input.name.size() > RAR_MAX_NAME) *error = "the member name " + Quoted(input.name) + " is longer than " + std::to_string(RAR_MAX_NAME) + " bytes";
        else if (!seen.insert(NameKey(input.name)).second)
            *error = "the member name " + Quoted(input.name) + " is in the archive twice (letter case and / or \\ do not tell names apart)";
        else continue;
        return false;
    }
    return true;
}

bool ReadInput(const std::string& path, std::vector<uint8_t>* data, int64_t* mtime, std::string* error) {
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) {
        *error = SystemError("cannot open", path);
        return false;
    }
    struct stat info;
    bool ok = fstat(fileno(file), &info) == 0;
    if (ok && !S_ISREG(info.st_mode)) {
        *error = Quoted(path) + " is not a regular file";
        fclose(file);
        return false;
    }
    if (ok && static_cast<uint64_t>(info.st_size) > RAR_MAX_MEMBER_SIZE) {
        *error = Quoted(path) + " is too large for the archive (" + std::to_string(RAR_MAX_MEMBER_SIZE) + " bytes at most)";
        fclose(file);
        return false;
    }
    if (ok) {
        data->resize(static_cast<size_t>(info.st_size));
        ok = fread(data->data(), 1, data->size(), file) == data->size() && fgetc(file) == EOF && !ferror(file);
        *mtime = info.st_mtime;
    }
    if (!ok) *error = errno ? SystemError("cannot read", path) : "cannot read " + Quoted(path) + ": it changed while read";
    fclose(file);
    return ok;
}

}  // namespace

bool RAR_CreateArchive(const std::string& archive, const std::vector<RAR_INPUT>& inputs,
                       const RAR_WRITEOPTIONS& options, std::string* error) {
    if (!CheckOptions(options, error) || !CheckNames(inputs, error)) return false;
    std::string temp = archive + ".XXXXXX";
    int fd = mkstemp(&temp[0]);
    if (fd < 0) {
        *error = SystemError("cannot create", archive);
        return false;
    }
    FILE* out = fdopen(fd, "wb");
    int failure = out ? 0 : errno;
    if (!out) close(fd);
    CRarWriter writer(options);
    auto write = [&](const std::vector<uint8_t>& bytes) {
        if (!failure && fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) failure = errno;
    };
    write(writer.Begin());
    bool readFailed = false;
    for (size_t i = 0; !failure && !readFailed && i < inputs.size(); i++) {
        std::vector<uint8_t> data;
        int64_t mtime = 0;
        readFailed = !ReadInput(inputs[i].path, &data, &mtime, error);
        if (!readFailed) write(writer.AddMember(inputs[i].name, data.data(), data.size(), RAR_DosTime(mtime)));
    }
    if (out && fclose(out) != 0 && !failure) failure = errno;
    // Like any new file: the permissions the umask leaves.
    mode_t mask = umask(0);
    umask(mask);
    if (!failure && !readFailed && (chmod(temp.c_str(), 0666 & ~mask) != 0 || rename(temp.c_str(), archive.c_str()) != 0))
        failure = errno;
    if (failure || readFailed) {
        if (failure) {
            errno = failure;
            *error = SystemError("cannot write", archive);
        }
        unlink(temp.c_str());
        return false;
    }
    return true;
}
