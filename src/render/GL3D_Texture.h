// GL3D_TEXTURE: a picture file as an OpenGL 2D texture, and the registry of
// loaded textures that uploads them again into a new rendering context and
// destroys them at shutdown.
#pragma once

#include <GL/gl.h>

#include <cstdint>

#include "system/CNodeList.h"

// The bytes of a picture file, kept after it was read.
struct GL3D_FILEBYTES {
    uint8_t* pData;
    uint32_t nSize;
};

class GL3D_TEXTURE {
public:
    GL3D_TEXTURE();
    ~GL3D_TEXTURE();
    GL3D_TEXTURE(const GL3D_TEXTURE&) = delete;
    GL3D_TEXTURE& operator=(const GL3D_TEXTURE&) = delete;

    // Reads the picture (and, when it has no alpha channel of its own, the
    // alpha picture) and prepares power-of-two pixels; 1 on success, 0 when
    // they cannot be prepared. Needs the rendering context.
    int Load(const char* name, int internalFormat, int mipmap, const char* alphaName);
    // 1 when the pixels have (or now have) power-of-two sides within the
    // driver's limit, 0 on failure (the pixels are left as they were).
    int RescaleToPow2();
    // Creates the texture object from the pixels, with mipmaps when
    // m_bMipmap is 1; release non-zero releases the pixels afterwards.
    // 0 when there are no pixels.
    int Upload(int release);

    static int IsRegistered(GL3D_TEXTURE* texture);
    static void OnTextureDisplayMode(void* data);
    static void OnTextureShutdown(void* data);

    GLuint m_nTexID;
    char* m_pszFile;
    char* m_pszAlphaFile;
    int32_t m_nTexWidth;
    int32_t m_nTexHeight;
    int32_t m_nImageWidth;
    int32_t m_nImageHeight;
    // m_nTexWidth x m_nTexHeight pixels laid out as m_nPixelFormat says,
    // rows packed, top first: 3 bytes each (GL_RGB) as read, or 4 (GL_RGBA),
    // for a picture with alpha and for any rescaled picture, whose upload
    // goes faster so (a picture without alpha then has 255 as fourth byte).
    uint8_t* m_pPixels;
    int32_t m_nInternalFormat;
    int32_t m_nFormat;       // the picture's own: GL_RGB, or GL_RGBA when it has alpha
    int32_t m_nPixelFormat;  // m_pPixels' layout, as given to the upload: GL_RGB or GL_RGBA
    int32_t m_bUploaded;
    int32_t m_bMipmap;
    // What a new rendering context needs of a texture whose pixels an
    // upload released: the internal format the owner asked for, the mark
    // that the pixels must be prepared again, and the bytes of the picture
    // files as they were read (plain heap), so that neither the file
    // source nor the files need to be there any more.
    int32_t m_nRequestedFormat;
    int32_t m_bReleased;
    GL3D_FILEBYTES m_File;
    GL3D_FILEBYTES m_AlphaFile;
    // A rescale between its two steps: the new pixels (4 bytes each), their
    // sides and GL3D_ScaleImage's result.
    uint8_t* m_pScaled;
    int32_t m_nScaledWidth;
    int32_t m_nScaledHeight;
    int32_t m_nRescaleResult;

    // Preparing the pixels again from the kept bytes, in three steps. The
    // first reads them (as Load, from the kept bytes), the second rescales
    // them for sides up to maxSize (RescaleToPow2's first step: 1, or 0 on
    // failure); neither makes an OpenGL call, so they may run on other
    // threads. The third, on the thread of the context, takes the rescaled
    // pixels, uploads them and releases them.
    void ReadFromKept();
    int BeginRescale(GLint maxSize);
    // The first two steps at once, on this thread.
    int PrepareFromKept(GLint maxSize);
    void FinishReload();
    // Reads the picture file through the file source into the kept bytes.
    void KeepFileBytes(const char* name);
    // Takes over the pixels, sides, formats, kept bytes and rescale under
    // way of a texture prepared aside for this one.
    void TakePreparedFrom(GL3D_TEXTURE* prepared);

private:
    // RescaleToPow2's second step: takes the new pixels (1, or 0 when the
    // rescale failed).
    int EndRescale();
    // Reads the pictures into m_pPixels in the OpenGL layout at the
    // picture's size, from the file source (keeping the files' bytes) or
    // from the kept bytes; true when the alpha came from the alpha picture.
    bool ReadPixels(const char* name, const char* alphaName, bool fromKept);
};

extern CNodeList* g_pTextureList;
