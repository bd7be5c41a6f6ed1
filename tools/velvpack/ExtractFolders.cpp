#include "ExtractFolders.h"

#include <cerrno>
#include <cstring>

int CExtractFolders::Open(int root, const std::vector<std::string>& parts, size_t count, std::string* why) {
    int folder = PACKFS_Dup(root);
    std::string path;
    bool parentMade = false;  // the root counts as found
    for (size_t i = 0; folder >= 0 && i < count; i++) {
        const char* part = parts[i].c_str();
        path += (i ? "/" : "") + parts[i];
        auto open = [&] { return PACKFS_OpenFolder(folder, part); };
        // A folder known, or in a folder found there, is looked for first
        // and made when missing; one in a folder this run made is new.
        auto known = m_Known.find(path);
        const bool lookFirst = known != m_Known.end() || !parentMade;
        bool made = known != m_Known.end() && known->second;
        int next = lookFirst ? open() : -1;
        if (next < 0 && (!lookFirst || errno == ENOENT)) {
            if (m_pMakeFolder(folder, part, 0777) == 0)
                made = true;
            else if (errno != EEXIST) {
                *why = std::string("cannot make the folder: ") + strerror(errno);
                PACKFS_Close(folder);
                return -1;
            }
            next = open();
        }
        int error = errno;
        if (next < 0)
            *why = PACKFS_IsLink(folder, part) ? "its path goes through a symbolic link"
                                               : std::string("cannot open the folder: ") + strerror(error);
        else
            m_Known[path] = made;
        parentMade = made;
        PACKFS_Close(folder);
        folder = next;
    }
    return folder;
}
