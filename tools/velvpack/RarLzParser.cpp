#include "RarLzParser.h"

#include <algorithm>
#include <cstring>

#include "RarMatchFinder.h"

CRarLzParser::CRarLzParser(CRarMatchFinder* finder, const uint8_t* data, const RAR_LZLEVEL& level)
    : m_pFinder(finder), m_pData(data), m_Level(level) {}

void CRarLzParser::Offer(const RAR_LZSTATE& state, const RAR_LZCOSTS& costs, uint32_t length, uint32_t distance,
                         Choice* best) const {
    RAR_CODE code;
    float bits;
    if (!RARLZ_BestForm(state, costs, length, distance, &code, &bits)) return;
    float gain = static_cast<float>(length) * costs.fLiteral - bits;
    if (gain > best->fGain) *best = {length, distance, gain, code};
}

CRarLzParser::Choice CRarLzParser::Evaluate(size_t pos, size_t end, const RAR_LZSTATE& state,
                                            const RAR_LZCOSTS& costs) {
    Choice best = {0, 0, 0.0f, RARLZ_Literal(m_pData[pos])};
    const uint32_t maxLength = static_cast<uint32_t>(std::min<size_t>(RARENC_MAX_MATCH, end - pos));
    RAR_MATCH matches[RARENC_MAX_MATCH + 1];
    int found = m_pFinder->Find(pos, maxLength, matches);
    for (int i = 0; i < found; i++) Offer(state, costs, matches[i].dwLength, matches[i].dwDistance, &best);
    // A match at an old distance needs two bytes at least.
    for (int j = 0; j < 4 && maxLength >= 2; j++) {
        uint32_t distance = state.OldDist(j);
        if (distance == 0 || distance > pos || memcmp(m_pData + pos, m_pData + pos - distance, 2) != 0) continue;
        uint32_t length = m_pFinder->MatchLength(pos, distance, maxLength);
        Offer(state, costs, length, distance, &best);
        if (j == 0 && length > state.dwLastLength) Offer(state, costs, state.dwLastLength, distance, &best);
    }
    m_nInserted = pos + 1;
    return best;
}

void CRarLzParser::Parse(size_t from, size_t to, RAR_LZSTATE* state, const RAR_LZCOSTS& costs,
                         std::vector<RAR_CODE>* codes) {
    size_t pos = from;
    m_nInserted = from;
    size_t literals = 0;  // in a row
    while (pos < to) {
        // Where nothing repeats, the fast levels look at ever fewer positions.
        if (m_Level.nSparseAfter && literals >= m_Level.nSparseAfter) {
            size_t skip = std::min<size_t>({(literals - m_Level.nSparseAfter) / 32, 32, to - pos - 1});
            for (size_t i = 0; i < skip; i++) codes->push_back(RARLZ_Literal(m_pData[pos + i]));
            pos += skip;
            literals += skip;
            m_nInserted = pos;
        }
        Choice current = Evaluate(pos, to, *state, costs);
        // Looking ahead inside the match: a literal now and a better choice
        // after it wins. Literals never change the state. The later choice's
        // gain counts bytes past the current match's end, which the match
        // after the current one would code too: with a margin it has to win
        // by more for every position it waits.
        for (size_t ahead = 1;
             current.dwLength && ahead < current.dwLength && ahead <= m_Level.nLookahead && pos + ahead < to; ahead++) {
            Choice next = Evaluate(pos + ahead, to, *state, costs);
            if (next.fGain <= current.fGain + m_Level.fLazyMargin * static_cast<float>(ahead)) continue;
            for (size_t i = 0; i < ahead; i++) codes->push_back(RARLZ_Literal(m_pData[pos + i]));
            pos += ahead;
            current = next;
            ahead = 0;
        }
        codes->push_back(current.code);
        if (current.dwLength) {
            state->Push(current.dwLength, current.dwDistance);
            pos += current.dwLength;
            literals = 0;
        } else {
            pos++;
            literals++;
        }
        if (m_nInserted < pos) m_pFinder->Insert(m_nInserted, pos);
    }
}
