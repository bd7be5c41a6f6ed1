/*
 * Keeps a list of opened archives, one of them current, and serves members of the current one as
 * in-memory files. SYSFILE_OpenPackFile adds an archive or selects one already listed; it has to
 * run before SYS_FILEPACK::Open, which takes the current archive's path, extracts the named member
 * into a heap buffer and attaches that for reading. The list and the current entry are shared by
 * all SYS_FILEPACK objects, while each object owns its extracted buffer. Creating, appending and
 * writing end in SYS_Error.
 */
#include "files/Sys_FilePack.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <new>

#include "files/PackPassword.h"
#include "files/Sys_FileReplace.h"
#include "files/rar/Rar_Reader.h"
#include "system/CNodeList.h"
#include "system/System.h"

namespace {

CNodeList g_PackList;
// Points to an entry that the list's teardown deletes, so it must be cleared together with the
// list.
SYS_PACKENTRY* g_pCurrentPack = nullptr;

}  // namespace

// ---------------------------------------------------------------------------
// The pack password

void SYSFILE_GetPackPassword(char password[SYSFILE_PASSWORD_SIZE]) {
    const char* setting = getenv("VELVANOR_PACK_PASSWORD");
    // An empty setting is no setting.
    if (!setting || !*setting) setting = VELV_DEFAULT_PACK_PASSWORD;
    // At most 255 characters are taken, so the terminator still fits: a setting of 300 characters
    // gets its null at index 255.
    size_t length = strnlen(setting, SYSFILE_PASSWORD_SIZE - 1);
    memcpy(password, setting, length);
    password[length] = '\0';
}

// ---------------------------------------------------------------------------
// The pack list

SYS_PACKENTRY::~SYS_PACKENTRY() {
    // Either field may still be null when an open failed halfway; free accepts null.
    free(pszName);
    if (pPackFile) {
        pPackFile->Close();
        delete pPackFile;
    }
}

void SYSFILE_OpenPackFile(const char* path) {
    for (SYS_NODE* node = g_PackList.GetFirst(); node; node = node->pNext) {
        auto* entry = static_cast<SYS_PACKENTRY*>(node->pData);
        // Paths that differ just in letter case count as the same archive, which is then selected
        // without being opened again.
        if (strcasecmp(entry->pszName, path) == 0) {
            g_pCurrentPack = entry;
            return;
        }
    }
    // Like every file the engine opens, the archive's open is logged.
    SYS_Log("SYSFILE_OpenPackFile( %s )", path);
    // The shutdown closes the pack list once it may hold a pack.
    SYS_SetShutdownStep(SYSFILE_ClosePackFiles);
    auto* pNew = new (std::nothrow) SYS_PACKENTRY;
    if (!pNew) SYS_Error("SYSFILE_OpenPackFile:: Can't create object pNew");
    pNew->pPackFile = new (std::nothrow) CPackFile;
    if (!pNew->pPackFile) {
        delete pNew;
        SYS_Error("SYSFILE_OpenPackFile:: Can't create object CPackFile");
    }
    // An archive that may not be written still plays: it is opened for
    // reading only.
    if (pNew->pPackFile->Open(path, 1) != 1 && pNew->pPackFile->OpenForReading(path) != 1) {
        // The error text is copied first because it comes from the pack object that the delete
        // below destroys.
        char text[SYS_TEXT_SIZE];
        snprintf(text, sizeof(text), "%s", pNew->pPackFile->GetErrorText());
        delete pNew;
        SYS_Error("SYSFILE_OpenPackFile::pPackFile->Open(%s): %s", path, text);
    }
    pNew->pszName = SYS_StrDup(path);
    if (!pNew->pszName || !g_PackList.Add(pNew)) {
        delete pNew;
        SYS_Error("SYSFILE_OpenPackFile::Can't allocate memory for filename");
    }
    // Set last, so the former pack stays current until the new one is complete and listed.
    g_pCurrentPack = pNew;
}

void SYSFILE_ClosePackFiles() {
    for (SYS_NODE* node = g_PackList.GetFirst(); node; node = node->pNext)
        delete static_cast<SYS_PACKENTRY*>(node->pData);
    g_PackList.Clear();
    g_pCurrentPack = nullptr;
}

const char* SYSFILE_CurrentPackPath() { return g_pCurrentPack ? g_pCurrentPack->pszName : nullptr; }

// ---------------------------------------------------------------------------
// SYS_FILEPACK

SYS_FILEPACK::SYS_FILEPACK() : SYS_MEMREADER("SYS_FILEPACK", "src\\Sys_FilePack", 222), m_pData(nullptr) {}

SYS_FILEPACK::~SYS_FILEPACK() { Close(); }

void SYS_FILEPACK::Open(const char* name) {
    SYS_Log("SYS_FILEPACK::Open( %s )", name);
    Close();
    uint8_t* data = nullptr;
    uint32_t size = 0;
    const char* archive = SYSFILE_CurrentPackPath();
    char password[SYSFILE_PASSWORD_SIZE];
    SYSFILE_GetPackPassword(password);
    int extracted = archive && RAR_ExtractMember(&data, &size, name, archive, password);
    // Wiped before the result is tested, so the failure path clears this buffer too.
    SYSFILE_Wipe(password, sizeof(password));
    if (!extracted) SYS_Error("SYS_FILEPACK::Open(%s) -> Can't unrar data from pak!", name);
    m_pData = data;
    Attach(m_pData, name, size);
}

void SYS_FILEPACK::Close() {
    // With no member open there is nothing to free, so Open and the destructor can call this
    // unconditionally.
    if (!(Flags & SYSFILE_OPENED)) return;
    free(m_pData);
    m_pData = nullptr;
    Detach();
}

void SYS_FILEPACK::Create(const char* name) {
    SYS_Error("SYS_FILEPACK::Create(%s) -> This method not supported in PackFile", name);
}

void SYS_FILEPACK::Append(const char* name) {
    SYS_Error("SYS_FILEPACK::Append(%s) -> This method not supported in PackFile", name);
}

void SYS_FILEPACK::Write(const void*, uint32_t) {
    SYS_Error("SYS_FILEPACK::Write(...) -> This method not supported in PackFile");
}

void SYS_FILEPACK::WriteChar(uint8_t) {
    SYS_Error("SYS_FILEPACK::WriteChar(...) -> This method not supported in PackFile");
}

void SYS_FILEPACK::WriteWord(uint16_t) {
    SYS_Error("SYS_FILEPACK::WriteWord(...) -> This method not supported in PackFile");
}

void SYS_FILEPACK::WriteLong(uint32_t) {
    SYS_Error("SYS_FILEPACK::WriteLong(...) -> This method not supported in PackFile");
}
