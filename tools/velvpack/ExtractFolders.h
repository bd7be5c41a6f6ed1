// The folders of an extraction below its target folder, each made once a
// run and only where it is missing. Every open still goes part by part
// from the target and never follows a symbolic link, through the folders
// made before too: what is kept is only which folders exist and which of
// them this run made, so that no mkdir is tried where a folder is.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

#include "PackFs.h"

class CExtractFolders {
public:
    using MakeFolder = int (*)(int folder, const char* name, mode_t mode);

    // makeFolder: PACKFS_MakeFolder, or what a test counts it with.
    explicit CExtractFolders(MakeFolder makeFolder = PACKFS_MakeFolder) : m_pMakeFolder(makeFolder) {}

    // Opens the folders parts[0..count-1] below root (the target folder, the
    // same one at every call), making them as needed and never following a
    // symbolic link; -1 with the reason otherwise.
    int Open(int root, const std::vector<std::string>& parts, size_t count, std::string* why);

private:
    MakeFolder m_pMakeFolder;
    std::map<std::string, bool> m_Known;  // paths below the root made (true) or found this run
};
