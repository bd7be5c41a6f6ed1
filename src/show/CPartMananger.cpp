#include "show/CPartMananger.h"

#include <cstring>

#include "system/System.h"

CPartMananger::CPartMananger() : m_nParts(0) {
    memset(m_pParts, 0, sizeof(m_pParts));
    memset(m_aIntervals, 0, sizeof(m_aIntervals));
}

CPartMananger::~CPartMananger() {
    for (int32_t i = 0; i < m_nParts; i++)
        if (m_pParts[i] && m_aIntervals[i].bOwned) delete m_pParts[i];
}

void CPartMananger::AddPart(CPart* part, uint32_t start, uint32_t end, int owned) {
    SYS_ASSERT(part != nullptr);
    if (m_nParts >= PART_MAX_PARTS) SYS_Error("CPartMananger::AddPart() -> Maximum is exceeded!");
    m_pParts[m_nParts] = part;
    m_aIntervals[m_nParts] = {start, end, static_cast<uint32_t>(owned), 1};
    m_nParts++;
}

void CPartMananger::RenderParts(uint32_t position, float delta) {
    for (int32_t i = 0; i < m_nParts; i++)
        if (m_aIntervals[i].dwStart <= position && position < m_aIntervals[i].dwEnd)
            m_pParts[i]->Render(position, delta);
}

void CPartMananger::ResetParts() {
    for (int32_t i = 0; i < m_nParts; i++) m_pParts[i]->Reset();
}
