#include "render/GL3D_Texture.h"

#include <GL/glu.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "platform/win32/platform.h"
#include "render/GL3D_Prepare.h"
#include "render/GL3D_Preload.h"
#include "render/GL3D_Rescale.h"
#include "images/Graphics_Format.h"
#include "render/OpenGLUtil.h"
#include "files/Sys_File.h"
#include "files/Sys_FileMem.h"
#include "system/System.h"

CNodeList* g_pTextureList = nullptr;

namespace {

// While the shutdown walks the registry, destroyed textures leave their
// entries (as null) instead of removing them.
int g_bTextureRemoval = 1;

void ForgetBytes(GL3D_FILEBYTES* bytes) {
    free(bytes->pData);
    *bytes = {nullptr, 0};
}

void ClosePicture(SYS_FILE* file) {
    file->Close();
    delete file;
}

// Closes the picture file also when an error that unwinds (the exit seam,
// a helper's deferred work) ends its load.
struct PICTURE_GUARD {
    SYS_FILE* pFile;
    ~PICTURE_GUARD() {
        if (pFile) ClosePicture(pFile);
    }
};

// Opens the picture file through the current file source and keeps its
// bytes; the file is left open at its start.
SYS_FILE* OpenKept(const char* name, GL3D_FILEBYTES* kept) {
    PICTURE_GUARD guard = {SYSFILE_Create()};
    SYS_FILE* file = guard.pFile;
    file->Open(name);
    ForgetBytes(kept);
    kept->pData = static_cast<uint8_t*>(malloc(file->Size ? file->Size : 1));
    SYS_ASSERT(kept->pData != nullptr);
    kept->nSize = file->Size;
    file->Read(kept->pData, kept->nSize);
    file->Seek(0, 0);
    guard.pFile = nullptr;
    return file;
}

// Reads the picture through the current file source and keeps the file's
// bytes.
void ReadPicture(const char* name, gBITMAP* image, GL3D_FILEBYTES* kept) {
    PICTURE_GUARD guard = {OpenKept(name, kept)};
    BITMAP_Load(guard.pFile, image);
}

// Releases what the pictures of a read still hold when it ends, also when an
// error that unwinds ends it.
struct BITMAP_GUARD {
    gBITMAP* pImage;
    gBITMAP* pAlpha;
    ~BITMAP_GUARD() {
        BITMAP_Free(pImage);
        BITMAP_Free(pAlpha);
    }
};

// Kept bytes of a picture file, read as that file.
class KEPT_FILE : public SYS_MEMREADER {
public:
    KEPT_FILE(const char* name, const GL3D_FILEBYTES& bytes) : SYS_MEMREADER("GL3D_TEXTURE", __FILE__, __LINE__) {
        Attach(bytes.pData, name, bytes.nSize);
    }
    ~KEPT_FILE() override { Detach(); }
    void Open(const char*) override {}
    void Create(const char*) override {}
    void Append(const char*) override {}
    void Close() override {}
    void Write(const void*, uint32_t) override {}
    void WriteChar(uint8_t) override {}
    void WriteWord(uint16_t) override {}
    void WriteLong(uint32_t) override {}
};

void ReadKeptPicture(const char* name, gBITMAP* image, const GL3D_FILEBYTES& kept) {
    KEPT_FILE file(name, kept);
    BITMAP_Load(&file, image);
}

int64_t PowerOfTwoAtLeast(int64_t value) {
    int64_t power = 1;
    while (power < value) power <<= 1;
    return power;
}

const char* ErrorText(GLenum code) {
    const char* text = reinterpret_cast<const char*>(gluErrorString(code));
    return text ? text : "unknown error";
}

const char* NameOf(const char* name) { return name ? name : "NULL"; }

}  // namespace

GL3D_TEXTURE::GL3D_TEXTURE()
    : m_nTexID(0),
      m_pszFile(nullptr),
      m_pszAlphaFile(nullptr),
      m_nTexWidth(0),
      m_nTexHeight(0),
      m_nImageWidth(0),
      m_nImageHeight(0),
      m_pPixels(nullptr),
      m_nInternalFormat(0),
      m_nFormat(GL_RGB),
      m_nPixelFormat(GL_RGB),
      m_bUploaded(0),
      m_bMipmap(0),
      m_nRequestedFormat(0),
      m_bReleased(0),
      m_File{nullptr, 0},
      m_AlphaFile{nullptr, 0},
      m_pScaled(nullptr),
      m_nScaledWidth(0),
      m_nScaledHeight(0),
      m_nRescaleResult(0) {
    if (!g_pTextureList) g_pTextureList = new (std::nothrow) CNodeList;
    SYS_ASSERT(g_pTextureList != nullptr);
    if (!SYS_IsResponder(OnTextureDisplayMode)) SYS_AddResponder(OnTextureDisplayMode, SYS_EV_DISPLAYMODE, 1);
    if (!SYS_IsResponder(OnTextureShutdown)) SYS_AddResponder(OnTextureShutdown, SYS_EV_SHUTDOWN, 3);
}

GL3D_TEXTURE::~GL3D_TEXTURE() {
    if (m_pScaled) SYS_SAFEFREE(m_pScaled);
    free(m_pszFile);
    free(m_pszAlphaFile);
    m_pszFile = m_pszAlphaFile = nullptr;
    ForgetBytes(&m_File);
    ForgetBytes(&m_AlphaFile);
    if (m_pPixels) SYS_SAFEFREE(m_pPixels);
    // With the display gone the context is too: nothing is asked of GL.
    if (m_bUploaded && !PLAT_DisplayLost()) glDeleteTextures(1, &m_nTexID);
    if (!g_pTextureList) return;
    if (g_bTextureRemoval) {
        g_pTextureList->Remove(this);
        return;
    }
    for (SYS_NODE* node = g_pTextureList->GetFirst(); node; node = node->pNext)
        if (node->pData == this) node->pData = nullptr;
}

bool GL3D_TEXTURE::ReadPixels(const char* name, const char* alphaName, bool fromKept) {
    gBITMAP image{}, alpha{};
    BITMAP_GUARD guard = {&image, &alpha};
    if (fromKept)
        ReadKeptPicture(name, &image, m_File);
    else
        ReadPicture(name, &image, &m_File);
    m_nFormat = GL_RGB;
    m_nInternalFormat = m_nRequestedFormat;
    bool hasAlpha = BITMAP_ExtractAlpha(&image, &alpha) != nullptr;
    bool alphaFileUsed = false;
    // A name left from an earlier load has no kept bytes.
    if (!hasAlpha && alphaName && (!fromKept || m_AlphaFile.pData)) {
        if (fromKept)
            ReadKeptPicture(alphaName, &alpha, m_AlphaFile);
        else
            ReadPicture(alphaName, &alpha, &m_AlphaFile);
        hasAlpha = alphaFileUsed = true;
    } else if (!fromKept) {
        ForgetBytes(&m_AlphaFile);
    }
    if (hasAlpha) {
        m_nFormat = GL_RGBA;
        m_nInternalFormat = m_nRequestedFormat == GL_RGB5 ? GL_RGBA4 : GL_RGBA8;
        gluConvertgBITMAP(&image, &image, GL_RGBA, 1);
        gluMergeAlphagBITMAP(&image, &alpha, GL_RGBA);
        BITMAP_Free(&alpha);
        if (image.alpha) SYS_SAFEFREE(image.alpha);
    } else {
        gluConvertgBITMAP(&image, &image, GL_RGB, 1);
    }
    if (m_pPixels) SYS_SAFEFREE(m_pPixels);
    m_nPixelFormat = m_nFormat;
    m_nImageWidth = m_nTexWidth = image.width;
    m_nImageHeight = m_nTexHeight = image.height;
    m_pPixels = image.pixels;
    image.pixels = nullptr;
    return alphaFileUsed;
}

int GL3D_TEXTURE::Load(const char* name, int internalFormat, int mipmap, const char* alphaName) {
    m_nRequestedFormat = internalFormat;
    // A fresh texture may take the picture prepared aside for it.
    int begun = -1;
    if (!m_pPixels && !m_File.pData && !m_AlphaFile.pData)
        begun = GL3D_PRELOAD::Take(name, alphaName, internalFormat, this);
    if (begun < 0 && ReadPixels(name, alphaName, false)) {
        char* copy = SYS_StrDup(alphaName);
        free(m_pszAlphaFile);
        m_pszAlphaFile = copy;
    }
    m_bMipmap = mipmap;
    // The rescale's log line names the file being loaded; a failed load
    // keeps the previous name.
    char* previous = m_pszFile;
    m_pszFile = SYS_StrDup(name);
    const int rescaled = begun < 0 ? RescaleToPow2() : begun && EndRescale();
    if (rescaled != 1) {
        free(m_pszFile);
        m_pszFile = previous;
        return 0;
    }
    free(previous);
    m_bReleased = 0;
    if (!IsRegistered(this)) g_pTextureList->Add(this);
    return 1;
}

int GL3D_TEXTURE::RescaleToPow2() {
    GLint max = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max);
    return BeginRescale(max) && EndRescale() ? 1 : 0;
}

int GL3D_TEXTURE::BeginRescale(GLint maxSize) {
    if (m_nTexWidth <= 0 || m_nTexHeight <= 0 || !m_pPixels || maxSize <= 0) return 0;
    const int64_t width = PowerOfTwoAtLeast(std::min<int64_t>(m_nTexWidth, maxSize));
    const int64_t height = PowerOfTwoAtLeast(std::min<int64_t>(m_nTexHeight, maxSize));
    if (width == m_nTexWidth && height == m_nTexHeight) return 1;
    // The rescaled pixels have 4 bytes each whatever the pixels' layout;
    // the log names the bytes of the picture's own format.
    const int components = m_nPixelFormat == GL_RGBA ? 4 : 3;
    const int64_t size = width * height * 4, named = width * height * (m_nFormat == GL_RGBA ? 4 : 3);
    if (size > INT32_MAX) return 0;
    m_pScaled = static_cast<uint8_t*>(
        SYS_SafeMallocAs(static_cast<uint32_t>(size), static_cast<uint32_t>(named), __FILE__, __LINE__));
    if (!m_pScaled) return 0;
    m_nScaledWidth = static_cast<int32_t>(width);
    m_nScaledHeight = static_cast<int32_t>(height);
    m_nRescaleResult = GL3D_ScaleImage(components, m_nTexWidth, m_nTexHeight, m_pPixels, m_nScaledWidth,
                                       m_nScaledHeight, m_pScaled, 4);
    return 1;
}

int GL3D_TEXTURE::EndRescale() {
    if (!m_pScaled) return 1;
    if (m_nRescaleResult != 0) {
        m_nRescaleResult = 0;
        SYS_SAFEFREE(m_pScaled);
        return 0;
    }
    SYS_SAFEFREE(m_pPixels);
    SYS_Log("Texture rescale(%s) -> old(%d x %d), new(%d x %d)", NameOf(m_pszFile), m_nTexWidth, m_nTexHeight,
            m_nScaledWidth, m_nScaledHeight);
    m_nTexWidth = m_nScaledWidth;
    m_nTexHeight = m_nScaledHeight;
    m_pPixels = m_pScaled;
    m_pScaled = nullptr;
    m_nPixelFormat = GL_RGBA;
    return 1;
}

int GL3D_TEXTURE::Upload(int release) {
    if (!m_pPixels) return 0;
    glGenTextures(1, &m_nTexID);
    glBindTexture(GL_TEXTURE_2D, m_nTexID);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, m_bMipmap == 1 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    if (m_bMipmap == 1) {
        GLint result = gluBuild2DMipmaps(GL_TEXTURE_2D, m_nInternalFormat, m_nTexWidth, m_nTexHeight, m_nPixelFormat,
                                         GL_UNSIGNED_BYTE, m_pPixels);
        if (result != 0)
            SYS_ErrorPrompt("GL3D_TEXTURE::Upload()::gluBuild2DMipmaps()::%s", ErrorText(static_cast<GLenum>(result)));
    } else {
        glTexImage2D(GL_TEXTURE_2D, 0, m_nInternalFormat, m_nTexWidth, m_nTexHeight, 0, m_nPixelFormat,
                     GL_UNSIGNED_BYTE, m_pPixels);
        GLenum code = glGetError();
        if (code != GL_NO_ERROR) SYS_ErrorPrompt("GL3D_TEXTURE::Upload(%s)::%s", NameOf(m_pszFile), ErrorText(code));
    }
    if (release) {
        SYS_SAFEFREE(m_pPixels);
        m_bReleased = 1;
    }
    m_bUploaded = 1;
    return 1;
}

void GL3D_TEXTURE::ReadFromKept() { ReadPixels(m_pszFile, m_pszAlphaFile, true); }

int GL3D_TEXTURE::PrepareFromKept(GLint maxSize) {
    ReadFromKept();
    return BeginRescale(maxSize);
}

void GL3D_TEXTURE::FinishReload() {
    if (EndRescale())
        Upload(1);
    else if (m_pPixels)
        SYS_SAFEFREE(m_pPixels);
}

void GL3D_TEXTURE::KeepFileBytes(const char* name) { ClosePicture(OpenKept(name, &m_File)); }

void GL3D_TEXTURE::TakePreparedFrom(GL3D_TEXTURE* prepared) {
    std::swap(m_pPixels, prepared->m_pPixels);
    std::swap(m_File, prepared->m_File);
    std::swap(m_AlphaFile, prepared->m_AlphaFile);
    std::swap(m_pScaled, prepared->m_pScaled);
    m_nTexWidth = prepared->m_nTexWidth;
    m_nTexHeight = prepared->m_nTexHeight;
    m_nImageWidth = prepared->m_nImageWidth;
    m_nImageHeight = prepared->m_nImageHeight;
    m_nInternalFormat = prepared->m_nInternalFormat;
    m_nFormat = prepared->m_nFormat;
    m_nPixelFormat = prepared->m_nPixelFormat;
    m_nScaledWidth = prepared->m_nScaledWidth;
    m_nScaledHeight = prepared->m_nScaledHeight;
    m_nRescaleResult = prepared->m_nRescaleResult;
    prepared->m_nRescaleResult = 0;
}

int GL3D_TEXTURE::IsRegistered(GL3D_TEXTURE* texture) {
    if (!g_pTextureList) return 0;
    for (SYS_NODE* node = g_pTextureList->GetFirst(); node; node = node->pNext)
        if (node->pData && node->pData == texture) return 1;
    return 0;
}

// The device has a new rendering context: textures that kept their pixels
// upload them again; those whose pixels an upload released prepare them
// again from the kept bytes of their picture files, aside, and upload them
// in their turn.
void GL3D_TEXTURE::OnTextureDisplayMode(void*) {
    if (!g_pTextureList) return;
    std::vector<GL3D_TEXTURE*> released;
    for (SYS_NODE* node = g_pTextureList->GetFirst(); node; node = node->pNext) {
        auto* texture = static_cast<GL3D_TEXTURE*>(node->pData);
        if (!texture || texture->m_pPixels || !texture->m_bReleased || !texture->m_pszFile) continue;
        texture->m_bUploaded = 0;  // its texture name belonged to the lost context
        released.push_back(texture);
    }
    GLint max = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max);
    // A released texture belongs to the helper until it is taken.
    GL3D_PREPARE prepare(released.size(), max);
    for (GL3D_TEXTURE* texture : released) prepare.Add(texture, nullptr, true);
    size_t next = 0;
    for (SYS_NODE* node = g_pTextureList->GetFirst(); node; node = node->pNext) {
        auto* texture = static_cast<GL3D_TEXTURE*>(node->pData);
        if (!texture) continue;
        if (next < released.size() && texture == released[next]) {
            next++;
            int begun = 0;
            const int taken = prepare.TakeNext(&begun);
            if (taken < 0) return;
            if (taken == 0) begun = texture->PrepareFromKept(max);
            if (begun)
                texture->FinishReload();
            else if (texture->m_pPixels)
                SYS_SAFEFREE(texture->m_pPixels);
        } else if (texture->m_pPixels) {
            texture->Upload(0);
        }
    }
}

void GL3D_TEXTURE::OnTextureShutdown(void*) {
    if (!g_pTextureList) return;
    GL3D_PREPARE::StopAll();
    g_bTextureRemoval = 0;
    for (SYS_NODE* node = g_pTextureList->GetFirst(); node; node = node->pNext)
        delete static_cast<GL3D_TEXTURE*>(node->pData);
    delete g_pTextureList;
    g_pTextureList = nullptr;
    g_bTextureRemoval = 1;
}
