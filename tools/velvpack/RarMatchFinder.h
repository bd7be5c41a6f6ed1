// Finds earlier occurrences of the bytes at a position within the 1 MB
// window: hash chains over three-byte prefixes, and the last position of every
// two-byte pair for the short matches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct RAR_MATCH {
    uint32_t dwLength;
    uint32_t dwDistance;
};

class CRarMatchFinder {
public:
    CRarMatchFinder();
    // Starts over on a new buffer; no position is inserted.
    void Reset(const uint8_t* data, size_t size);
    // Enters the positions from..to−1 (in rising order, each once).
    void Insert(size_t from, size_t to);
    // Matches at pos, which is not inserted yet, against the inserted
    // positions, longest last: each entry is longer than the one before, at the
    // nearest distance found for its length. Lengths are at most maxLength;
    // the search gives up after `depth` candidates or at niceLength. The
    // first entry may be a two-byte match within 256 bytes. Returns the count.
    int Find(size_t pos, uint32_t maxLength, int depth, uint32_t niceLength, RAR_MATCH* out) const;
    // Length of the match at pos with the given distance, at most maxLength.
    uint32_t MatchLength(size_t pos, uint32_t distance, uint32_t maxLength) const;

private:
    uint32_t Hash3(size_t pos) const;
    uint32_t Pair(size_t pos) const { return static_cast<uint32_t>(m_pData[pos]) << 8 | m_pData[pos + 1]; }

    const uint8_t* m_pData = nullptr;
    size_t m_nSize = 0;
    std::vector<uint32_t> m_adwHead;
    std::vector<uint32_t> m_adwPrev;
    std::vector<uint32_t> m_adwPair;
};
