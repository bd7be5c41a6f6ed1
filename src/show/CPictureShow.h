// CPictureShow: the presentation's one part. Draws, on every frame, the
// picture whose time window holds the soundtrack's playing position, and
// from a fixed time on the closing logo.
#pragma once

#include <cstdint>

#include "show/CPart.h"
#include "render/CSprite.h"
#include "show/Show_TimeTable.h"

// The part's interval on the timeline, in 256-byte units of the stream
// position: from the start to about 156.73 s.
#define SHOW_START_POSITION 0
#define SHOW_END_POSITION 108000

class CPictureShow : public CPart {
public:
    // Loads and uploads the logo and the 32 pictures from the current file
    // source.
    CPictureShow();
    ~CPictureShow() override;
    // Both arguments are ignored: the part reads the stream position itself.
    void Render(uint32_t position, float delta) override;
    void Reset() override;

    // The soundtrack stream's playing position in bytes.
    static uint32_t StreamPosition();

    int m_bFirstFrame;
    CSprite* m_apPictures[SHOW_PICTURES + 1];  // place n holds "n.jpg"; place 0 is unused
    CSprite* m_pLogo;
    // Where Render reads the position from (tests give it their own).
    uint32_t (*m_pfnPosition)();
};
