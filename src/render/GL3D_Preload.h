// GL3D_PRELOAD: pictures about to be loaded as textures one after the
// other, named in that order beforehand. While one is uploaded, the next
// ones are read through the file source and prepared on a helper thread
// (GL3D_PREPARE), so reading, decoding and rescaling go on beside the
// uploads. A load of a fresh texture that asks for the next picture of the
// list, with no alpha picture and in the list's internal format, takes it
// prepared; every other load goes its usual way. The log reads as if each
// picture had been loaded in its turn.
#pragma once

#include <vector>

#include "render/GL3D_Prepare.h"
#include "render/GL3D_Texture.h"

class GL3D_PRELOAD {
public:
    // names must stay valid while the preload lives; one preload at a time.
    GL3D_PRELOAD(const char* const* names, int count, int internalFormat);
    ~GL3D_PRELOAD();
    GL3D_PRELOAD(const GL3D_PRELOAD&) = delete;
    GL3D_PRELOAD& operator=(const GL3D_PRELOAD&) = delete;

    // For GL3D_TEXTURE::Load: when name is the next picture of the preload
    // under way, moves it into texture and returns what its rescale's first
    // step gave (1 or 0); -1 when there is nothing prepared for this load.
    static int Take(const char* name, const char* alphaName, int internalFormat, GL3D_TEXTURE* texture);

private:
    // Reads the next picture not yet read and hands it to the helper.
    void ReadNext();
    static void ReadBytes(void* texture);

    const char* const* m_ppszNames;
    int m_nCount;
    int m_nInternalFormat;
    int m_nRead;                              // pictures read and handed to the helper
    int m_nTaken;                             // pictures taken by loads
    std::vector<GL3D_TEXTURE*> m_apPrepared;  // the helper's textures, by place
    GL3D_PREPARE m_Prepare;
};
