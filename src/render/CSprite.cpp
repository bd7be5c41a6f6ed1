/*
 * Draws pictures as single quads and shares their textures between sprites. Load takes a texture
 * from the global texture list or adds a new one, and enters the sprite in the global sprite list;
 * Unload counts that list to learn whether the texture still has users. Begin only binds the
 * texture and does not upload it, so Upload comes after Load and before drawing, and Draw belongs
 * between Begin and End.
 */
#include "render/CSprite.h"

#include <GL/gl.h>
#include <strings.h>

#include <new>

#include "display/COpenGLDevice.h"
#include "render/OpenGLUtil.h"
#include "system/System.h"

CNodeList* g_pTexNodeList = nullptr;
CNodeList* g_pSpriteList = nullptr;
// Stored by columns, it maps x to 2x - 1 and y to 1 - 2y: the point (0.5, 0.25) lands at (0, 0.5)
// in clip space.
const float g_mSpriteProjection[16] = {2, 0, 0, 0, 0, -2, 0, 0, 0, 0, -1, 0, -1, 1, 0, 1};

namespace {

// Both absent, or both present and equal ignoring case.
bool SameName(const char* a, const char* b) {
    // With a name missing, two sprites match only if both lack it, as with pictures that have no
    // separate alpha file.
    if (!a || !b) return a == b;
    return strcasecmp(a, b) == 0;
}

}  // namespace

CSprite::CSprite()
    : m_pTexture(nullptr), m_nPixelWidth(0), m_nPixelHeight(0), m_fRelWidth(0.0f), m_fRelHeight(0.0f), m_bLoaded(0) {
    for (auto& corner : m_aColors)
        for (float& value : corner) value = 1.0f;
    // The first sprite creates both lists; Load and Unload then use them without checking for
    // null.
    if (!g_pTexNodeList) g_pTexNodeList = new (std::nothrow) CNodeList;
    SYS_ASSERT(g_pTexNodeList != nullptr);
    if (!g_pSpriteList) g_pSpriteList = new (std::nothrow) CNodeList;
    SYS_ASSERT(g_pSpriteList != nullptr);
}

CSprite::~CSprite() { Unload(); }

// The internal format counts only when a texture is newly loaded; a cached one is taken whatever
// its format. After a failure the sprite is left unloaded, as its former texture was released
// first.
int CSprite::Load(const char* name, const char* alphaName, int internalFormat, int mipmap) {
    if (m_bLoaded) Unload();
    GL3D_TEXTURE* texture = FindTexNode(name, alphaName, mipmap);
    if (!texture) {
        texture = new (std::nothrow) GL3D_TEXTURE;
        SYS_ASSERT(texture != nullptr);
        if (!texture->Load(name, internalFormat, mipmap, alphaName)) {
            delete texture;
            return 0;
        }
        SYS_Log("Add TexNode(%s)", texture->m_pszFile);
        g_pTexNodeList->Add(texture);
    }
    m_pTexture = texture;
    m_nPixelWidth = texture->m_nImageWidth;
    m_nPixelHeight = texture->m_nImageHeight;
    SYS_ASSERT(g_pOpenGLDevice != nullptr);
    // Share of the display at one texel per pixel: 400 pixels on a display 800 wide give 0.5. It
    // is computed only here, so a new display size needs another Load.
    m_fRelWidth = static_cast<float>(m_nPixelWidth) / static_cast<float>(g_pOpenGLDevice->m_nWidth);
    m_fRelHeight = static_cast<float>(m_nPixelHeight) / static_cast<float>(g_pOpenGLDevice->m_nHeight);
    // A second entry would count this sprite as two users in Unload, and its texture would never
    // be deleted.
    if (!FindSprite(this)) g_pSpriteList->Add(this);
    m_bLoaded = 1;
    return 1;
}

void CSprite::Unload() {
    if (m_pTexture) {
        int users = 0;
        // The count includes this sprite, so it must run before the sprite leaves the list. Of two
        // sprites sharing a texture, the first to unload counts 2 and leaves it, the second counts
        // 1 and deletes it.
        for (SYS_NODE* node = g_pSpriteList->GetFirst(); node; node = node->pNext)
            if (static_cast<CSprite*>(node->pData)->m_pTexture == m_pTexture) users++;
        if (users <= 1) {
            g_pTexNodeList->Remove(m_pTexture);
            // The shutdown may have destroyed the texture already; the check prevents a second
            // delete.
            if (GL3D_TEXTURE::IsRegistered(m_pTexture)) delete m_pTexture;
        }
    }
    g_pSpriteList->Remove(this);
    m_pTexture = nullptr;
    m_bLoaded = 0;
    m_nPixelWidth = m_nPixelHeight = 0;
}

void CSprite::Upload(int keep) {
    // The flag is turned round: keep 0 becomes 1, which tells the texture to release its pixels.
    if (m_pTexture && !m_pTexture->m_bUploaded) m_pTexture->Upload(keep == 0 ? 1 : 0);
}

void CSprite::Begin() {
    gluBegin2D();
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(g_mSpriteProjection);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (m_pTexture) {
        glEnable(GL_TEXTURE_2D);
        glBindTexture(GL_TEXTURE_2D, m_pTexture->m_nTexID);
        if (m_pTexture->m_nFormat == GL_RGBA) {
            glEnable(GL_BLEND);
            glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
            glEnable(GL_ALPHA_TEST);
            glAlphaFunc(GL_GREATER, 0.0f);
        } else {
            glDisable(GL_BLEND);
            glDisable(GL_ALPHA_TEST);
        }
    }
    // Draw's corners run clockwise on the screen, so the quad is a back face under the default
    // winding and survives this culling.
    glCullFace(GL_FRONT);
}

// Gives all four corners one colour; for a gradient, write m_aColors directly, which Draw reads
// corner by corner.
void CSprite::SetColor(float red, float green, float blue, float alpha) {
    for (auto& corner : m_aColors) {
        corner[0] = red;
        corner[1] = green;
        corner[2] = blue;
        corner[3] = alpha;
    }
}

// The whole texture on the quad; t = 0, the picture's top row, at y0.
void CSprite::Draw(float x0, float y0, float x1, float y1) {
    glBegin(GL_QUADS);
    glColor4fv(m_aColors[0]);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(x0, y0, 0.0f);
    glColor4fv(m_aColors[1]);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(x1, y0, 0.0f);
    glColor4fv(m_aColors[2]);
    glTexCoord2f(1.0f, 1.0f);
    glVertex3f(x1, y1, 0.0f);
    glColor4fv(m_aColors[3]);
    glTexCoord2f(0.0f, 1.0f);
    glVertex3f(x0, y1, 0.0f);
    glEnd();
}

void CSprite::End() { gluEnd2D(); }

// Textures destroyed by the shutdown are no longer candidates.
GL3D_TEXTURE* CSprite::FindTexNode(const char* name, const char* alphaName, int mipmap) {
    if (!g_pTexNodeList) return nullptr;
    for (SYS_NODE* node = g_pTexNodeList->GetFirst(); node; node = node->pNext) {
        auto* texture = static_cast<GL3D_TEXTURE*>(node->pData);
        // Checked before any field is read, since the list can still hold pointers to textures
        // that are gone.
        if (!GL3D_TEXTURE::IsRegistered(texture)) continue;
        if (SameName(texture->m_pszFile, name) && SameName(texture->m_pszAlphaFile, alphaName) &&
            texture->m_bMipmap == mipmap)
            return texture;
    }
    return nullptr;
}

// Looks for the object itself, not for one with the same picture, and returns null when it is not
// loaded.
CSprite* CSprite::FindSprite(CSprite* sprite) {
    if (!g_pSpriteList) return nullptr;
    return g_pSpriteList->Find(sprite) ? sprite : nullptr;
}
