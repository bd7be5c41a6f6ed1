// CPartMananger: the timeline of registered parts, each drawn while the
// soundtrack position lies inside its half-open interval.
#pragma once

#include <cstdint>

#include "show/CPart.h"

#define PART_MAX_PARTS 64

struct PART_INTERVAL {
    uint32_t dwStart;
    uint32_t dwEnd;
    uint32_t bOwned;
    uint32_t bEnabled;
};

class CPartMananger {
public:
    CPartMananger();
    ~CPartMananger();
    CPartMananger(const CPartMananger&) = delete;
    CPartMananger& operator=(const CPartMananger&) = delete;

    void AddPart(CPart* part, uint32_t start, uint32_t end, int owned);
    // The drawing walk: every part whose interval holds position, in
    // registration order.
    void RenderParts(uint32_t position, float delta);
    // The reset walk: every part, whatever its interval.
    void ResetParts();

    CPart* m_pParts[PART_MAX_PARTS];
    PART_INTERVAL m_aIntervals[PART_MAX_PARTS];
    int32_t m_nParts;
};
