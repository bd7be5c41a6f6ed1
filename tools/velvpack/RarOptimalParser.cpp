#include "RarOptimalParser.h"

#include <algorithm>

namespace {

const float kUnreached = 1e30f;

}  // namespace

CRarOptimalParser::CRarOptimalParser(CRarMatchFinder* finder, const uint8_t* data, const RAR_LZLEVEL& level)
    : m_pFinder(finder), m_pData(data), m_Level(level) {}

void CRarOptimalParser::Parse(size_t from, size_t to, RAR_LZSTATE* state, const RAR_LZCOSTS& costs,
                              std::vector<RAR_CODE>* codes) {
    CollectMatches(from, to);
    RAR_LZCOSTS passCosts = costs;
    for (int pass = 1; pass < m_Level.nOptimalPasses; pass++) {
        Solve(from, to, *state, passCosts);
        RAR_LZSTATE trial = *state;
        std::vector<RAR_CODE> trialCodes;
        Emit(from, to, &trial, passCosts, &trialCodes);
        RAR_LZSTATS stats;
        stats.Clear();
        for (const RAR_CODE& code : trialCodes) stats.Add(code);
        uint8_t lengths[RAR_TABLE_LENGTHS];
        stats.BuildLengths(lengths);
        passCosts.SetFromLengths(lengths, stats.adwMain);
    }
    Solve(from, to, *state, passCosts);
    Emit(from, to, state, passCosts, codes);
}

// The match finder sees every position once, in order.
void CRarOptimalParser::CollectMatches(size_t from, size_t to) {
    m_aMatches.clear();
    m_adwFirstMatch.assign(to - from + 1, 0);
    RAR_MATCH found[RARENC_MAX_MATCH + 1];
    for (size_t pos = from; pos < to; pos++) {
        m_adwFirstMatch[pos - from] = static_cast<uint32_t>(m_aMatches.size());
        uint32_t maxLength = static_cast<uint32_t>(std::min<size_t>(RARENC_MAX_MATCH, to - pos));
        int count = m_pFinder->Find(pos, maxLength, found);
        m_aMatches.insert(m_aMatches.end(), found, found + count);
    }
    m_adwFirstMatch[to - from] = static_cast<uint32_t>(m_aMatches.size());
}

void CRarOptimalParser::Relax(uint32_t node, uint32_t target, float cost, uint32_t length, uint32_t distance) {
    Node& t = m_aNodes[target];
    if (cost < t.fCost) {
        t.fCost = cost;
        t.dwFrom = node;
        t.dwLength = length;
        t.dwDistance = distance;
    }
}

void CRarOptimalParser::Solve(size_t from, size_t to, const RAR_LZSTATE& start, const RAR_LZCOSTS& costs) {
    const uint32_t n = static_cast<uint32_t>(to - from);
    m_aNodes.assign(n + 1, Node{kUnreached, 0, 0, 0, RAR_LZSTATE{}});
    m_aNodes[0].fCost = 0;
    m_aNodes[0].state = start;
    // Bits of a length value (length minus its minimum) with its extra bits,
    // for matches with a new and with an old distance.
    float newLength[256], oldLength[256];
    for (uint32_t v = 0; v < 256; v++) {
        int slot = RARENC_LengthSlot(v);
        newLength[v] = costs.afMain[RAR_SYM_MATCH + slot] + g_abyRarLenBits[slot];
        oldLength[v] = costs.afRep[slot] + g_abyRarLenBits[slot];
    }
    uint32_t skipTo = 0;
    for (uint32_t i = 0; i < n; i++) {
        Node& node = m_aNodes[i];
        if (i > 0) {
            node.state = m_aNodes[node.dwFrom].state;
            if (node.dwLength) node.state.Push(node.dwLength, node.dwDistance);
        }
        const size_t pos = from + i;
        const float base = node.fCost;
        Relax(i, i + 1, base + costs.afMain[m_pData[pos]], 0, 0);
        // Inside a long match taken for sure no other path starts.
        if (i < skipTo) continue;
        const uint32_t maxLength = std::min<uint32_t>(RARENC_MAX_MATCH, n - i);
        const RAR_LZSTATE& state = node.state;
        uint32_t longest = 0;

        // Old distances: cheap when the bytes repeat at one of them.
        for (int j = 0; j < 4; j++) {
            uint32_t distance = state.OldDist(j);
            if (distance == 0 || distance > pos) continue;
            bool seen = false;
            for (int k = 0; k < j; k++) seen |= state.OldDist(k) == distance;
            if (seen) continue;
            uint32_t length = m_pFinder->MatchLength(pos, distance, maxLength);
            longest = std::max(longest, length);
            const uint32_t bonus = RAR_OldDistBonus(distance);
            const float symbol = base + costs.afMain[RAR_SYM_OLD_DIST + j];
            for (uint32_t l = 2 + bonus; l <= length; l++)
                Relax(i, i + l, symbol + oldLength[l - 2 - bonus], l, distance);
            if (j == 0 && distance == state.dwLastDist && state.dwLastLength <= length)
                Relax(i, i + state.dwLastLength, base + costs.afMain[RAR_SYM_REPEAT_LAST], state.dwLastLength,
                      distance);
        }

        // New distances: each found match covers the lengths above the one before.
        uint32_t covered = 1;
        for (uint32_t m = m_adwFirstMatch[i]; m < m_adwFirstMatch[i + 1]; m++) {
            const uint32_t length = std::min(m_aMatches[m].dwLength, maxLength);
            const uint32_t distance = m_aMatches[m].dwDistance;
            longest = std::max(longest, length);
            if (length == 2 && distance <= 256) {
                int s = 0;
                while (s < 7 && g_adwRarShortBase[s + 1] <= distance - 1) s++;
                Relax(i, i + 2, base + costs.afMain[RAR_SYM_SHORT + s] + g_abyRarShortBits[s], 2, distance);
            }
            const uint32_t bonus = RAR_MatchBonus(distance);
            const int dslot = RARENC_DistSlot(distance - 1);
            const float distBits = base + costs.afDist[dslot] + g_abyRarDistBits[dslot];
            for (uint32_t l = std::max(covered + 1, 3 + bonus); l <= length; l++)
                Relax(i, i + l, distBits + newLength[l - 3 - bonus], l, distance);
            covered = std::max(covered, length);
        }
        if (longest >= m_Level.dwNice) skipTo = i + longest;
    }
}

void CRarOptimalParser::Emit(size_t from, size_t to, RAR_LZSTATE* state, const RAR_LZCOSTS& costs,
                             std::vector<RAR_CODE>* codes) const {
    std::vector<uint32_t> path;
    for (uint32_t i = static_cast<uint32_t>(to - from); i > 0; i = m_aNodes[i].dwFrom) path.push_back(i);
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        const Node& node = m_aNodes[*it];
        const size_t pos = from + node.dwFrom;
        RAR_CODE code;
        float bits;
        if (node.dwLength && RARLZ_BestForm(*state, costs, node.dwLength, node.dwDistance, &code, &bits)) {
            codes->push_back(code);
            state->Push(node.dwLength, node.dwDistance);
        } else {
            for (size_t p = pos; p < from + *it; p++) codes->push_back(RARLZ_Literal(m_pData[p]));
        }
    }
}
