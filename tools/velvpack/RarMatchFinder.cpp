#include "RarMatchFinder.h"

#include <algorithm>
#include <cstring>

#include "RarEncTables.h"

namespace {

const uint32_t kEmpty = UINT32_MAX;
const uint32_t kWindowMask = RAR_WINDOW_SIZE - 1;
const uint32_t kShortReach = 256;
// A match of three bytes is worth a search only this near (from 0x2000 on
// the format wants four).
const uint32_t kTripleReach = 0x1FFF;
const int kTripleBits = 16;
// Slots of the triple and pair tables noted for clearing, at most; beyond
// that a Reset clears them whole.
const size_t kMaxNoted = 1 << 14;
const uint32_t kGoodLength = 32;

}  // namespace

CRarMatchFinder::CRarMatchFinder() : m_adwTriple(1u << kTripleBits, kEmpty), m_adwPair(1u << 16, kEmpty) {}

void CRarMatchFinder::Reset(const uint8_t* data, size_t expected, const RAR_LZLEVEL& level) {
    m_Level = level;
    m_bPairs = level.bShortMatches && !level.nOptimalPasses;
    m_pData = data;
    m_nSize = 0;
    const size_t size = expected;
    // About two heads per position within reach: few unrelated positions
    // share a chain.
    m_nHashBits = 12;
    while (m_nHashBits < 20 && (size_t{1} << m_nHashBits) < 2 * std::min<size_t>(size, level.dwReach)) m_nHashBits++;
    m_adwHead.assign(size_t{1} << m_nHashBits, kEmpty);
    // The triple and pair tables are cleared as far as they were set: a
    // small buffer sets few of their slots.
    if (m_bManyNoted) {
        std::fill(m_adwTriple.begin(), m_adwTriple.end(), kEmpty);
        std::fill(m_adwPair.begin(), m_adwPair.end(), kEmpty);
    } else {
        for (uint32_t noted : m_adwNoted) (noted >> 16 ? m_adwPair : m_adwTriple)[noted & 0xFFFF] = kEmpty;
    }
    m_adwNoted.clear();
    m_bManyNoted = false;
}

void CRarMatchFinder::Set(std::vector<uint32_t>& table, uint32_t slot, size_t pos) {
    if (m_adwNoted.size() < kMaxNoted)
        m_adwNoted.push_back((&table == &m_adwPair ? 1u << 16 : 0) | slot);
    else
        m_bManyNoted = true;
    table[slot] = static_cast<uint32_t>(pos);
}

void CRarMatchFinder::SetSize(size_t size) {
    m_nSize = size;
    // A link slot per position the buffer has, at most the window's; every
    // link is written when its position is entered, before anything reads it.
    const size_t links = std::min<size_t>(size, RAR_WINDOW_SIZE) * (m_Level.bTree ? 2 : 1);
    if (m_adwLinks.size() < links) m_adwLinks.resize(links);
}

void CRarMatchFinder::Slide(size_t delta) {
    const uint32_t shift = static_cast<uint32_t>(delta);
    auto slide = [shift](uint32_t* table, size_t count) {
        for (size_t i = 0; i < count; i++)
            table[i] = table[i] != kEmpty && table[i] >= shift ? table[i] - shift : kEmpty;
    };
    slide(m_adwHead.data(), m_adwHead.size());
    slide(m_adwLinks.data(), m_adwLinks.size());
    slide(m_adwTriple.data(), m_adwTriple.size());
    slide(m_adwPair.data(), m_adwPair.size());
    m_nSize -= delta;
}

void CRarMatchFinder::Insert(size_t from, size_t to) {
    RAR_MATCH unused[RARENC_MAX_MATCH + 1];
    for (size_t pos = from; pos < to; pos++) {
        if (m_Level.bTree) {
            if (pos + 2 < m_nSize) SearchTree(pos, 2, unused);
        } else {
            Enter(pos);
        }
        if (m_bPairs && pos + 1 < m_nSize) Set(m_adwPair, Pair(pos), pos);
    }
}

// Chains link the positions by their first four bytes; the newest position
// of every three bytes is kept beside them.
void CRarMatchFinder::Enter(size_t pos) {
    if (pos + 2 >= m_nSize) return;
    Set(m_adwTriple, Hash(pos, 3, kTripleBits), pos);
    if (pos + 3 >= m_nSize) return;
    uint32_t& head = m_adwHead[Hash(pos, 4, m_nHashBits)];
    m_adwLinks[pos & kWindowMask] = head;
    head = static_cast<uint32_t>(pos);
}

int CRarMatchFinder::ShortMatch(size_t pos, uint32_t maxLength, RAR_MATCH* out) const {
    uint32_t pair = m_adwPair[Pair(pos)];
    if (pair == kEmpty || pos - pair > kShortReach) return 0;
    uint32_t distance = static_cast<uint32_t>(pos - pair);
    out->dwLength = MatchLength(pos, distance, maxLength);
    out->dwDistance = distance;
    return 1;
}

int CRarMatchFinder::Find(size_t pos, uint32_t maxLength, RAR_MATCH* out) {
    maxLength = static_cast<uint32_t>(std::min<size_t>(maxLength, m_nSize - pos));
    int found = 0;
    if (m_bPairs && maxLength >= 2) found = ShortMatch(pos, maxLength, out);
    uint32_t best = found ? out[0].dwLength : 2;
    if (m_Level.bTree) {
        if (pos + 2 < m_nSize) {
            // The tree compares as far as the data goes, up to the nice
            // length; the lengths found are cut to maxLength afterwards, and
            // one that reached the nice length is followed to its end.
            RAR_MATCH tree[RARENC_MAX_MATCH + 1];
            int count = SearchTree(pos, best, tree);
            for (int i = 0; i < count; i++) {
                uint32_t length = std::min(tree[i].dwLength, maxLength);
                if (length == TreeLimit(pos) && length < maxLength)
                    length = MatchLength(pos, tree[i].dwDistance, maxLength);
                if (length > best) {
                    best = length;
                    out[found++] = {length, tree[i].dwDistance};
                }
            }
        }
    } else {
        if (maxLength >= 3 && best < m_Level.dwNice && best < maxLength)
            found += SearchChain(pos, maxLength, best, out + found);
        Enter(pos);
    }
    if (m_bPairs && pos + 1 < m_nSize) Set(m_adwPair, Pair(pos), pos);
    return found;
}

int CRarMatchFinder::FindShort(size_t pos, uint32_t maxLength, RAR_MATCH* out) {
    maxLength = static_cast<uint32_t>(std::min<size_t>(maxLength, m_nSize - pos));
    const int found = maxLength >= 2 ? ShortMatch(pos, maxLength, out) : 0;
    if (pos + 1 < m_nSize) Set(m_adwPair, Pair(pos), pos);
    return found;
}

int CRarMatchFinder::SearchChain(size_t pos, uint32_t maxLength, uint32_t best, RAR_MATCH* out) {
    int found = 0;
    uint32_t triple = m_adwTriple[Hash(pos, 3, kTripleBits)];
    if (triple != kEmpty && pos - triple <= std::min(kTripleReach, m_Level.dwReach)) {
        uint32_t length = MatchLength(pos, static_cast<uint32_t>(pos - triple), maxLength);
        if (length > best) {
            best = length;
            out[found++] = {length, static_cast<uint32_t>(pos - triple)};
            if (length >= m_Level.dwNice || length == maxLength) return found;
        }
    }
    if (maxLength < 4) return found;
    int depth = m_Level.nDepth;
    for (uint32_t candidate = m_adwHead[Hash(pos, 4, m_nHashBits)]; candidate != kEmpty && depth-- > 0;) {
        uint32_t distance = static_cast<uint32_t>(pos - candidate);
        if (distance > m_Level.dwReach) break;
        if (m_pData[candidate + best] == m_pData[pos + best]) {
            uint32_t length = MatchLength(pos, distance, maxLength);
            if (length > best) {
                // A good match found: the rest of the chain gets a quarter
                // of the search (long chains of text cost most of the time).
                if (best < kGoodLength && length >= kGoodLength) depth /= 4;
                best = length;
                out[found++] = {length, distance};
                if (length >= m_Level.dwNice || length == maxLength) break;
            }
        }
        uint32_t next = m_adwLinks[candidate & kWindowMask];
        if (next >= candidate) break;
        candidate = next;
    }
    return found;
}

// The tree holds the window's suffixes under the hash of their first three
// bytes, ordered by their bytes. Searching walks down from the newest
// suffix and rebuilds the tree with pos at its root: the suffixes smaller
// than pos's go to its left, the larger ones to its right. Along the walk the
// known common length on each side only grows, so the comparison starts
// there. A candidate as long as the nice length ends the walk: pos takes
// its place, so the order below it holds for the nice length only, and the
// walk through long repeats stays short.
int CRarMatchFinder::SearchTree(size_t pos, uint32_t best, RAR_MATCH* out) {
    int found = 0;
    const uint32_t maxLength = TreeLimit(pos);
    int depth = m_Level.nDepth;
    // The walk waits on memory at every step. The next positions' first
    // steps are fetched ahead: the head slot two positions on, the newest
    // suffix one position on.
    if (pos + 4 < m_nSize) {
        __builtin_prefetch(&m_adwHead[Hash(pos + 2, 3, m_nHashBits)]);
        const uint32_t next = m_adwHead[Hash(pos + 1, 3, m_nHashBits)];
        if (next != kEmpty) {
            __builtin_prefetch(&m_adwLinks[2 * (next & kWindowMask)]);
            __builtin_prefetch(m_pData + next);
        }
    }
    uint32_t& head = m_adwHead[Hash(pos, 3, m_nHashBits)];
    uint32_t candidate = head;
    head = static_cast<uint32_t>(pos);
    uint32_t* smaller = &m_adwLinks[2 * (pos & kWindowMask)];
    uint32_t* larger = smaller + 1;
    uint32_t smallerLength = 0, largerLength = 0;
    while (candidate != kEmpty && depth-- > 0) {
        uint32_t distance = static_cast<uint32_t>(pos - candidate);
        if (candidate >= pos || distance > m_Level.dwReach) break;
        uint32_t* links = &m_adwLinks[2 * (candidate & kWindowMask)];
        uint32_t known = std::min(smallerLength, largerLength);
        uint32_t length = known + MatchLength(pos + known, distance, maxLength - known);
        if (length > best) {
            best = length;
            out[found++] = {length, distance};
        }
        if (length == maxLength) {
            // pos takes the candidate's place: its subtrees become pos's.
            *smaller = links[0];
            *larger = links[1];
            return found;
        }
        if (m_pData[candidate + length] < m_pData[pos + length]) {
            *smaller = candidate;
            smaller = &links[1];
            candidate = *smaller;
            smallerLength = length;
        } else {
            *larger = candidate;
            larger = &links[0];
            candidate = *larger;
            largerLength = length;
        }
    }
    *smaller = kEmpty;
    *larger = kEmpty;
    return found;
}
