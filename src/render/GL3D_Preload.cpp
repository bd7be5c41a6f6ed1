/*
 * Matches texture loads against an ordered list of names and hands over pictures prepared ahead of
 * them. The constructor sets a file-wide pointer to the current list and the destructor clears it,
 * which is how the static Take finds it. A matching Take first tops up the reads, then waits for
 * its own picture.
 */
#include "render/GL3D_Preload.h"

#include <cstring>
#include <new>

#include "system/System.h"

namespace {

GL3D_PRELOAD* g_pPreload = nullptr;

GLint MaxTextureSize() {
    GLint max = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max);
    return max;
}

}  // namespace

GL3D_PRELOAD::GL3D_PRELOAD(const char* const* names, int count, int internalFormat)
    : m_ppszNames(names),
      m_nCount(count),
      m_nInternalFormat(internalFormat),
      m_nRead(0),
      m_nTaken(0),
      m_apPrepared(static_cast<size_t>(count), nullptr),
      m_Prepare(static_cast<size_t>(count), MaxTextureSize()) {
    SYS_ASSERT(g_pPreload == nullptr);
    g_pPreload = this;
}

GL3D_PRELOAD::~GL3D_PRELOAD() {
    g_pPreload = nullptr;
    // The helpers must have ended before the textures they may be working on are deleted.
    m_Prepare.Stop();
    for (GL3D_TEXTURE* texture : m_apPrepared) delete texture;
}

void GL3D_PRELOAD::ReadBytes(void* texture) {
    auto* prepared = static_cast<GL3D_TEXTURE*>(texture);
    prepared->KeepFileBytes(prepared->m_pszFile);
}

// The file is read on this thread, as the file source is not shared; its
// log lines wait with the picture for its turn, and a failure to read it
// is met again when the picture's load does the work itself.
void GL3D_PRELOAD::ReadNext() {
    auto* texture = new (std::nothrow) GL3D_TEXTURE;
    SYS_ASSERT(texture != nullptr);
    texture->m_pszFile = SYS_StrDup(m_ppszNames[m_nRead]);
    texture->m_nRequestedFormat = m_nInternalFormat;
    m_apPrepared[static_cast<size_t>(m_nRead++)] = texture;
    SYS_KEPTLINES log = {nullptr, 0, 0};
    const int read = texture->m_pszFile && SYS_RunDeferred(ReadBytes, texture, &log);
    m_Prepare.Add(texture, &log, read != 0);
}

int GL3D_PRELOAD::Take(const char* name, const char* alphaName, int internalFormat, GL3D_TEXTURE* texture) {
    GL3D_PRELOAD* preload = g_pPreload;
    if (!preload || alphaName || internalFormat != preload->m_nInternalFormat || !name) return -1;
    // A load out of turn leaves here with nothing advanced, so the list still waits for the same
    // name.
    if (preload->m_nTaken >= preload->m_nCount || strcmp(name, preload->m_ppszNames[preload->m_nTaken]) != 0) return -1;
    // With GL3D_PREPARE_AHEAD at 2, the first take reads places 0, 1 and 2; the next adds only
    // place 3.
    while (preload->m_nRead < preload->m_nCount && preload->m_nRead <= preload->m_nTaken + GL3D_PREPARE_AHEAD)
        preload->ReadNext();
    // The place is used up even if the preparation failed, so the next name still lines up.
    const size_t place = static_cast<size_t>(preload->m_nTaken++);
    int begun = 0;
    const int taken = preload->m_Prepare.TakeNext(&begun);
    GL3D_TEXTURE* prepared = preload->m_apPrepared[place];
    // Take now owns the texture; clearing its place keeps the destructor from deleting it again.
    preload->m_apPrepared[place] = nullptr;
    if (taken == 1) texture->TakePreparedFrom(prepared);
    delete prepared;
    return taken == 1 ? begun : -1;
}
