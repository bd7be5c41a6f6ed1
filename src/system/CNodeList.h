// The engine's doubly linked list of untyped pointers. It never owns what
// its pointers point to.
#pragma once

struct SYS_NODE {
    SYS_NODE* pPrev;
    SYS_NODE* pNext;
    void* pData;
};

class CNodeList {
public:
    constexpr CNodeList() : m_pFirst(nullptr), m_pLast(nullptr), m_bFound(0) {}
    ~CNodeList();
    CNodeList(const CNodeList&) = delete;
    CNodeList& operator=(const CNodeList&) = delete;

    // Appends a node at the end; 0 when no node could be allocated.
    int Add(void* pData);
    // The first node holding pData, or null; sets m_bFound accordingly.
    SYS_NODE* Find(void* pData);
    // Removes the first node holding pData; 1 when one was removed.
    int Remove(void* pData);
    void Clear();
    // Where a walk begins: for (SYS_NODE* n = list.GetFirst(); n; n = n->pNext).
    SYS_NODE* GetFirst() const { return m_pFirst; }
    bool IsEmpty() const { return m_pFirst == nullptr; }

    SYS_NODE* m_pFirst;
    SYS_NODE* m_pLast;
    int m_bFound;
};
