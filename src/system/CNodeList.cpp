/*
 * Links malloc'd nodes in the order they were added. Both ends are kept, so Add needs no walk,
 * while Remove searches through Find and thereby sets m_bFound too.
 */
#include "system/CNodeList.h"

#include <cstdlib>

CNodeList::~CNodeList() { Clear(); }

int CNodeList::Add(void* pData) {
    auto* node = static_cast<SYS_NODE*>(malloc(sizeof(SYS_NODE)));
    if (!node) return 0;
    node->pPrev = m_pLast;
    node->pNext = nullptr;
    node->pData = pData;
    if (m_pLast)
        m_pLast->pNext = node;
    else
        m_pFirst = node;
    m_pLast = node;
    return 1;
}

SYS_NODE* CNodeList::Find(void* pData) {
    for (SYS_NODE* node = m_pFirst; node; node = node->pNext) {
        if (node->pData == pData) {
            m_bFound = 1;
            return node;
        }
    }
    m_bFound = 0;
    return nullptr;
}

int CNodeList::Remove(void* pData) {
    SYS_NODE* node = Find(pData);
    if (!node) return 0;
    // A node without a neighbour on one side is that end of the list, so the end pointer moves
    // instead.
    if (node->pPrev)
        node->pPrev->pNext = node->pNext;
    else
        m_pFirst = node->pNext;
    if (node->pNext)
        node->pNext->pPrev = node->pPrev;
    else
        m_pLast = node->pPrev;
    free(node);
    return 1;
}

void CNodeList::Clear() {
    SYS_NODE* node = m_pFirst;
    while (node) {
        // Read before the node is freed; afterwards its link is gone.
        SYS_NODE* next = node->pNext;
        free(node);
        node = next;
    }
    m_pFirst = m_pLast = nullptr;
    m_bFound = 0;
}
