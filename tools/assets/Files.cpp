/*
 * Both overloads pass their bytes to WriteBytes, which fills a temporary file beside the target
 * and renames it only after a successful close.
 */
#include "Files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>

namespace assets {

namespace {

void WriteBytes(const std::string& path, const void* data, size_t size) {
    const std::string temporary = path + ".tmp";
    FILE* file = fopen(temporary.c_str(), "wb");
    if (!file) throw std::runtime_error("cannot create " + temporary + ": " + strerror(errno));
    const bool written = fwrite(data, 1, size, file) == size;
    // fclose may overwrite errno, so the reason for a failed fwrite is kept first.
    const int savedErrno = errno;
    // Buffered data may reach the disk only on closing, so a failed fclose counts as a failed
    // write.
    if (fclose(file) != 0 || !written) {
        remove(temporary.c_str());
        throw std::runtime_error("cannot write " + temporary + ": " + strerror(written ? errno : savedErrno));
    }
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        const int renameErrno = errno;
        remove(temporary.c_str());
        throw std::runtime_error("cannot rename " + temporary + " to " + path + ": " + strerror(renameErrno));
    }
}

}  // namespace

void WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
    WriteBytes(path, bytes.data(), bytes.size());
}

void WriteFileAtomically(const std::string& path, const std::string& text) {
    WriteBytes(path, text.data(), text.size());
}

}  // namespace assets
