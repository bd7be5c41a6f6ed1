/*
 * Turns the soundtrack's playing position into the picture on screen. The constructor loads the
 * sprites once; from then on Render converts the byte position to seconds, tests it against the
 * time table and draws the sprite of each window that holds it. No picture number is kept between
 * frames, so the show follows the sound wherever its position goes.
 */
#include "show/CPictureShow.h"

#include <GL/gl.h>

#include <cstdio>
#include <new>

#include "render/GL3D_Preload.h"
#include "sound/CSoundSystem.h"
#include "system/System.h"

namespace {

const int kInternalFormat = 0x8050;  // GL_RGB5
// The float nearest to 1/176400: the byte rate of 44100 Hz 16-bit stereo.
const float kSecondsPerByte = 1.0f / 176400.0f;

// Bounds are exclusive: a time equal to the bound fails. For kind 'd' the float time is widened
// and meets the unrounded double, so changing a bound's kind can change which times beside it
// pass.
bool Above(float t, const SHOW_BOUND& bound) {
    if (bound.cKind == 'f') return t > bound.fValue;
    if (bound.cKind == 'd') return static_cast<double>(t) > bound.dValue;
    return true;
}

bool Below(float t, const SHOW_BOUND& bound) {
    if (bound.cKind == 'f') return t < bound.fValue;
    if (bound.cKind == 'd') return static_cast<double>(t) < bound.dValue;
    return true;
}

CSprite* LoadSprite(const char* name) {
    auto* sprite = new (std::nothrow) CSprite;
    SYS_ASSERT(sprite != nullptr);
    sprite->Load(name, nullptr, kInternalFormat, 0);
    sprite->Upload(0);
    return sprite;
}

void DrawFullScreen(CSprite* sprite, bool white) {
    sprite->Begin();
    if (white) sprite->SetColor(1.0f, 1.0f, 1.0f, 1.0f);
    sprite->Draw(0.0f, 0.0f, 1.0f, 1.0f);
    sprite->End();
}

}  // namespace

// The logo, then the pictures in their order; each is read and prepared
// while the ones before it are uploaded.
CPictureShow::CPictureShow() : m_bFirstFrame(1), m_apPictures(), m_pLogo(nullptr), m_pfnPosition(StreamPosition) {
    char names[SHOW_PICTURES + 1][16];
    const char* order[SHOW_PICTURES + 1];
    snprintf(names[0], sizeof(names[0]), "kdv.jpg");
    for (int n = 1; n <= SHOW_PICTURES; n++) snprintf(names[n], sizeof(names[n]), "%d.jpg", n);
    for (int n = 0; n <= SHOW_PICTURES; n++) order[n] = names[n];
    // Lives until the constructor returns and so spans all the LoadSprite calls; names and order
    // are declared before it and outlive it.
    GL3D_PRELOAD preload(order, SHOW_PICTURES + 1, kInternalFormat);
    m_pLogo = LoadSprite(names[0]);
    for (int n = 1; n <= SHOW_PICTURES; n++) m_apPictures[n] = LoadSprite(names[n]);
    Reset();
}

// The sprites' textures went with the texture shutdown; the sprites only
// hold pointers to them.
CPictureShow::~CPictureShow() {
    for (CSprite* sprite : m_apPictures) delete sprite;
    delete m_pLogo;
}

uint32_t CPictureShow::StreamPosition() {
    // Without a sound system the show stands at 0 s, inside picture 2's window.
    if (!g_pSoundSystem) return 0;
    return static_cast<uint32_t>(BASS_ChannelGetPosition(g_pSoundSystem->m_hStream));
}

void CPictureShow::Reset() { m_bFirstFrame = 1; }

void CPictureShow::Render(uint32_t, float) {
    if (m_bFirstFrame) {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        m_bFirstFrame = 0;
    }
    float t = static_cast<float>(m_pfnPosition()) * kSecondsPerByte;
    // The loop goes on after a hit: at 10.354 s the windows of pictures 6 and 7 both hold, and 7
    // is drawn last.
    for (const SHOW_WINDOW& window : g_aShowWindows) {
        if (!Above(t, window.lower) || !Below(t, window.upper)) continue;
        if (window.nPicture)
            DrawFullScreen(m_apPictures[window.nPicture], true);
        else
            DrawFullScreen(m_pLogo, false);
    }
}
