// CSprite: a picture drawn as one textured, vertex-coloured quad in
// screen-relative coordinates ((0, 0) top left, (1, 1) bottom right).
// Sprites of the same picture share one texture through a cache.
#pragma once

#include <cstdint>

#include "render/GL3D_Texture.h"
#include "system/CNodeList.h"

class CSprite {
public:
    CSprite();
    // A sprite that goes away lets go of its texture.
    ~CSprite();
    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;

    // Attaches the cached texture of these names and mipmap flag, or loads
    // a new one; 0 when the texture cannot be prepared.
    int Load(const char* name, const char* alphaName, int internalFormat, int mipmap);
    // Detaches the texture, deleting it when no other sprite uses it.
    void Unload();
    // Uploads the texture unless it is uploaded already; keep 0 releases
    // its pixels afterwards.
    void Upload(int keep);
    void Begin();
    void SetColor(float red, float green, float blue, float alpha);
    void Draw(float x0, float y0, float x1, float y1);
    void End();

    static GL3D_TEXTURE* FindTexNode(const char* name, const char* alphaName, int mipmap);
    static CSprite* FindSprite(CSprite* sprite);

    float m_aColors[4][4];  // corners top left, top right, bottom right, bottom left
    GL3D_TEXTURE* m_pTexture;
    int32_t m_nPixelWidth;
    int32_t m_nPixelHeight;
    float m_fRelWidth;
    float m_fRelHeight;
    int32_t m_bLoaded;
};

// The textures loaded for sprites, and the sprites that are loaded.
extern CNodeList* g_pTexNodeList;
extern CNodeList* g_pSpriteList;
// glOrtho(0, 1, 1, 0, -1, 1): x from 0 (left) to 1, y from 0 (top) to 1.
extern const float g_mSpriteProjection[16];
