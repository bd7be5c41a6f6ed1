#include "CPictureShow.h"

#include <GL/gl.h>

#include <cstdio>
#include <new>

#include "CSoundSystem.h"
#include "System.h"

namespace {

const int kInternalFormat = 0x8050;  // GL_RGB5
// The float nearest to 1/176400: the byte rate of 44100 Hz 16-bit stereo.
const float kSecondsPerByte = 1.0f / 176400.0f;

// A bound of a time window, compared with the show time as a 32-bit float
// or as a 64-bit double.
struct SHOW_BOUND {
    char cKind;  // 0: no bound, 'f': float, 'd': double
    float fValue;
    double dValue;
};

#define NO_BOUND {0, 0.0f, 0.0}
#define F(value) {'f', value##f, value}
#define D(value) {'d', value##f, value}

struct SHOW_WINDOW {
    int nPicture;  // the picture's number; 0 is the logo
    SHOW_BOUND lower;
    SHOW_BOUND upper;
};

// In the order they are tested (and drawn); the pictures on screen run 2 to
// 8, then 1, then 9 to 24, then 32, then 25 to 31, then the logo.
const SHOW_WINDOW kWindows[] = {
    {2, NO_BOUND, D(1.775)},     {3, F(1.775), F(3.501)},     {4, F(3.501), F(5.21)},
    {5, F(5.21), D(6.914)},      {6, F(6.914), D(10.358)},    {7, F(10.35), D(13.778)},
    {8, D(13.778), D(15.501)},   {1, D(15.501), D(17.213)},   {9, D(17.213), D(18.927)},
    {10, D(18.927), D(20.641)},  {11, D(20.641), D(23.612)},  {12, D(23.612), D(25.907)},
    {13, D(25.907), D(28.297)},  {14, D(28.297), D(32.718)},  {15, D(32.718), F(36.219)},
    {16, D(36.219), F(39.761)},  {17, D(39.761), F(43.467)},  {18, D(43.467), F(46.811)},
    {19, D(46.811), F(53.33)},   {20, D(53.33), F(55.935)},   {21, D(55.935), F(58.53)},
    {22, D(58.53), F(61.049)},   {23, D(61.049), F(63.633)},  {24, D(63.633), F(66.282)},
    {32, D(66.282), F(68.816)},  {25, D(68.816), F(71.389)},  {26, D(71.389), F(73.979)},
    {27, D(73.979), F(76.61)},   {28, D(76.61), F(78.804)},   {29, D(78.804), F(81.104)},
    {30, D(81.104), F(86.758)},  {31, D(86.758), F(93.529)},  {0, F(93.529), NO_BOUND},
};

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

CPictureShow::CPictureShow() : m_bFirstFrame(1), m_apPictures(), m_pLogo(nullptr), m_pfnPosition(StreamPosition) {
    m_pLogo = LoadSprite("kdv.jpg");
    char name[16];
    for (int n = 1; n <= SHOW_PICTURES; n++) {
        snprintf(name, sizeof(name), "%d.jpg", n);
        m_apPictures[n] = LoadSprite(name);
    }
    Reset();
}

// The sprites' textures went with the texture shutdown; the sprites only
// hold pointers to them.
CPictureShow::~CPictureShow() {
    for (CSprite* sprite : m_apPictures) delete sprite;
    delete m_pLogo;
}

uint32_t CPictureShow::StreamPosition() {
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
    for (const SHOW_WINDOW& window : kWindows) {
        if (!Above(t, window.lower) || !Below(t, window.upper)) continue;
        if (window.nPicture)
            DrawFullScreen(m_apPictures[window.nPicture], true);
        else
            DrawFullScreen(m_pLogo, false);
    }
}
