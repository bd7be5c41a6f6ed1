#include "RarMatchFinder.h"

#include <algorithm>
#include <cstring>

#include "RarEncTables.h"

namespace {

const int kHashBits = 17;
const uint32_t kEmpty = UINT32_MAX;
const uint32_t kWindowMask = RARENC_WINDOW_SIZE - 1;
const uint32_t kShortReach = 256;

}  // namespace

CRarMatchFinder::CRarMatchFinder()
    : m_adwHead(1u << kHashBits, kEmpty), m_adwPrev(RARENC_WINDOW_SIZE, kEmpty), m_adwPair(1u << 16, kEmpty) {}

void CRarMatchFinder::Reset(const uint8_t* data, size_t size) {
    m_pData = data;
    m_nSize = size;
    std::fill(m_adwHead.begin(), m_adwHead.end(), kEmpty);
    std::fill(m_adwPair.begin(), m_adwPair.end(), kEmpty);
}

uint32_t CRarMatchFinder::Hash3(size_t pos) const {
    uint32_t key = static_cast<uint32_t>(m_pData[pos]) << 16 | static_cast<uint32_t>(m_pData[pos + 1]) << 8 |
                   m_pData[pos + 2];
    return key * 2654435761u >> (32 - kHashBits);
}

void CRarMatchFinder::Insert(size_t from, size_t to) {
    for (size_t pos = from; pos < to && pos + 2 < m_nSize; pos++) {
        uint32_t& head = m_adwHead[Hash3(pos)];
        m_adwPrev[pos & kWindowMask] = head;
        head = static_cast<uint32_t>(pos);
        m_adwPair[Pair(pos)] = static_cast<uint32_t>(pos);
    }
}

uint32_t CRarMatchFinder::MatchLength(size_t pos, uint32_t distance, uint32_t maxLength) const {
    const uint8_t* a = m_pData + pos;
    const uint8_t* b = a - distance;
    uint32_t length = 0;
    while (length + 8 <= maxLength) {
        uint64_t x, y;
        memcpy(&x, a + length, 8);
        memcpy(&y, b + length, 8);
        if (x != y) return length + static_cast<uint32_t>(__builtin_ctzll(x ^ y) / 8);
        length += 8;
    }
    while (length < maxLength && a[length] == b[length]) length++;
    return length;
}

int CRarMatchFinder::Find(size_t pos, uint32_t maxLength, int depth, uint32_t niceLength, RAR_MATCH* out) const {
    maxLength = static_cast<uint32_t>(std::min<size_t>(maxLength, m_nSize - pos));
    if (maxLength < 2) return 0;
    int found = 0;
    uint32_t best = 2;
    uint32_t pair = m_adwPair[Pair(pos)];
    if (pair != kEmpty && pos - pair <= kShortReach) {
        best = MatchLength(pos, static_cast<uint32_t>(pos - pair), maxLength);
        out[found++] = {best, static_cast<uint32_t>(pos - pair)};
        if (best >= niceLength || best == maxLength) return found;
    }
    if (maxLength < 3) return found;
    for (uint32_t candidate = m_adwHead[Hash3(pos)]; candidate != kEmpty && depth-- > 0;) {
        uint32_t distance = static_cast<uint32_t>(pos - candidate);
        if (distance > RARENC_MAX_DISTANCE) break;
        if (m_pData[candidate + best] == m_pData[pos + best]) {
            uint32_t length = MatchLength(pos, distance, maxLength);
            if (length > best) {
                best = length;
                out[found++] = {length, distance};
                if (length >= niceLength || length == maxLength) break;
            }
        }
        uint32_t next = m_adwPrev[candidate & kWindowMask];
        if (next >= candidate) break;
        candidate = next;
    }
    return found;
}
