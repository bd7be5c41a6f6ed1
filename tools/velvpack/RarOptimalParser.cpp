#include "RarOptimalParser.h"

#include <algorithm>
#include <system_error>
#include <thread>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

const float kUnreached = 1e30f;
// Positions per block of matches.
const uint32_t kBlock = 4096;
// Stretches this long collect their matches beside the first pass; on
// shorter ones starting a thread costs more than it saves.
const size_t kThreadFrom = 1 << 16;
// Inside a match taken whole, one position in this many enters the match
// finder (entering every one makes licence texts 0.33 % smaller).
const size_t kEnterInside = 4;

}  // namespace

CRarOptimalParser::CRarOptimalParser(CRarMatchFinder* finder, const uint8_t* data, const RAR_LZLEVEL& level)
    : m_pFinder(finder), m_pData(data), m_Level(level) {}

void CRarOptimalParser::Parse(size_t from, size_t to, RAR_LZSTATE* state, const RAR_LZCOSTS& costs,
                              std::vector<RAR_CODE>* codes) {
    const size_t n = to - from;
    m_aBlocks.resize(std::max(m_aBlocks.size(), (n + kBlock - 1) / kBlock));
    m_nCollected = 0;
    std::thread collector;
    if (n >= kThreadFrom) {
        try {
            collector = std::thread(&CRarOptimalParser::CollectMatches, this, from, to);
        } catch (const std::system_error&) {
            // No thread to be had: the matches are collected first.
        }
    }
    if (!collector.joinable()) CollectMatches(from, to);
    CollectShortMatches(from, to);
    RAR_LZCOSTS passCosts = costs;
    // The passes before the last find costs that fit this data; costs
    // from the tables of the data before it fit well enough already.
    const int passes = costs.bGuessed ? m_Level.nOptimalPasses : 1;
    for (int pass = 1; pass < passes; pass++) {
        Solve(from, to, *state, passCosts);
        RAR_LZSTATE trial = *state;
        m_aTrialCodes.clear();
        Emit(from, to, &trial, passCosts, &m_aTrialCodes);
        RAR_LZSTATS stats;
        stats.Clear();
        for (const RAR_CODE& code : m_aTrialCodes) stats.Add(code);
        uint8_t lengths[RAR_TABLE_LENGTHS];
        stats.BuildLengths(lengths);
        passCosts.SetFromLengths(lengths, stats.adwMain);
    }
    Solve(from, to, *state, passCosts);
    if (collector.joinable()) collector.join();
    Emit(from, to, state, passCosts, codes);
}

// The match finder sees the positions in order. A match as long as the nice
// length is taken whole where the parse reaches it, so the positions inside
// it are not searched, and only every kEnterInside-th is entered, for the
// matches of later data: in text that repeats, the walks there cost a good
// part of the finder's time.
void CRarOptimalParser::CollectMatches(size_t from, size_t to) {
    RAR_MATCH found[RARENC_MAX_MATCH + 1];
    size_t skipTo = 0;  // the end of the last match as long as the nice length
    for (size_t start = from; start < to; start += kBlock) {
        const size_t end = std::min<size_t>(to, start + kBlock);
        Block& block = m_aBlocks[(start - from) / kBlock];
        block.aMatches.clear();
        block.adwFirst.resize(end - start + 1);
        for (size_t pos = start; pos < end; pos++) {
            block.adwFirst[pos - start] = static_cast<uint32_t>(block.aMatches.size());
            if (pos < skipTo) {
                if ((skipTo - pos) % kEnterInside == 0) m_pFinder->Insert(pos, pos + 1);
                continue;
            }
            const uint32_t maxLength = static_cast<uint32_t>(std::min<size_t>(RARENC_MAX_MATCH, to - pos));
            const int count = m_pFinder->Find(pos, maxLength, found);
            block.aMatches.insert(block.aMatches.end(), found, found + count);
            if (count && found[count - 1].dwLength >= m_Level.dwNice) skipTo = pos + found[count - 1].dwLength;
        }
        block.adwFirst[end - start] = static_cast<uint32_t>(block.aMatches.size());
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_nCollected = static_cast<uint32_t>(end - from);
        m_Collected.notify_one();
    }
}

void CRarOptimalParser::CollectShortMatches(size_t from, size_t to) {
    m_aShort.resize(to - from);
    for (size_t pos = from; pos < to; pos++) {
        const uint32_t maxLength = static_cast<uint32_t>(std::min<size_t>(RARENC_MAX_MATCH, to - pos));
        RAR_MATCH& match = m_aShort[pos - from];
        if (!m_pFinder->FindShort(pos, maxLength, &match)) match.dwLength = 0;
    }
}

uint32_t CRarOptimalParser::WaitForMatches(uint32_t i) {
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Collected.wait(lock, [&] { return m_nCollected > i; });
    return m_nCollected;
}

__attribute__((always_inline)) inline void CRarOptimalParser::RelaxRun(uint32_t node, uint32_t first, uint32_t last,
                                                                       float base, const float* price,
                                                                       uint32_t minLength, uint32_t distance) {
    float* cost = m_afCost.data() + node;
    uint32_t l = first;
#if defined(__SSE2__)
    // Four lengths at a time: a cheaper path is rare, so the common case
    // is one comparison of four costs. Each length's test is the scalar
    // one, so the result is the same bit for bit.
    const __m128 wide = _mm_set1_ps(base);
    for (; l + 3 <= last; l += 4) {
        const __m128 c = _mm_add_ps(wide, _mm_loadu_ps(price + (l - minLength)));
        int better = _mm_movemask_ps(_mm_cmplt_ps(c, _mm_loadu_ps(cost + l)));
        if (!better) continue;
        float lanes[4];
        _mm_storeu_ps(lanes, c);
        for (; better; better &= better - 1) {
            const uint32_t k = static_cast<uint32_t>(__builtin_ctz(static_cast<unsigned>(better)));
            cost[l + k] = lanes[k];
            m_aSteps[node + l + k] = {node, l + k, distance};
        }
    }
#endif
    for (; l <= last; l++) {
        const float c = base + price[l - minLength];
        if (c < cost[l]) {
            cost[l] = c;
            m_aSteps[node + l] = {node, l, distance};
        }
    }
}

void CRarOptimalParser::Solve(size_t from, size_t to, const RAR_LZSTATE& start, const RAR_LZCOSTS& costs) {
    const uint32_t n = static_cast<uint32_t>(to - from);
    m_afCost.assign(n + 1, kUnreached);
    m_aSteps.resize(n + 1);
    m_aStates.resize(n + 1);
    m_afCost[0] = 0;
    m_aStates[0] = start;
    LengthBits bits;
    for (uint32_t v = 0; v < 256; v++) {
        int slot = RARENC_LengthSlot(v);
        bits.afNew[v] = costs.afMain[RAR_SYM_MATCH + slot] + g_abyRarLenBits[slot];
        bits.afOld[v] = costs.afRep[slot] + g_abyRarLenBits[slot];
    }
    uint32_t skipTo = 0, collected = 0;
    for (uint32_t i = 0; i < n; i++) {
        if (i > 0) {
            const Step& step = m_aSteps[i];
            m_aStates[i] = m_aStates[step.dwFrom];
            if (step.dwLength) m_aStates[i].Push(step.dwLength, step.dwDistance);
        }
        const size_t pos = from + i;
        Relax(i, i + 1, m_afCost[i] + costs.afMain[m_pData[pos]], 0, 0);
        // Inside a long match taken for sure no other path starts.
        if (i < skipTo) continue;
        if (i >= collected) collected = WaitForMatches(i);
        const uint32_t reach = Expand(i, pos, std::min<uint32_t>(RARENC_MAX_MATCH, n - i), costs, bits);
        if (reach) skipTo = i + reach;
    }
}

uint32_t CRarOptimalParser::Expand(uint32_t i, size_t pos, uint32_t maxLength, const RAR_LZCOSTS& costs,
                                   const LengthBits& bits) {
    const RAR_LZSTATE& state = m_aStates[i];
    const float base = m_afCost[i];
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
        RelaxRun(i, 2 + bonus, length, base + costs.afMain[RAR_SYM_OLD_DIST + j], bits.afOld, 2 + bonus, distance);
        if (j == 0 && distance == state.dwLastDist && state.dwLastLength <= length)
            Relax(i, i + state.dwLastLength, base + costs.afMain[RAR_SYM_REPEAT_LAST], state.dwLastLength, distance);
    }

    // New distances: the short match, then the finder's, each covering the
    // lengths above the one before.
    uint32_t covered = 1;
    auto relaxNew = [&](const RAR_MATCH& match) {
        const uint32_t length = std::min(match.dwLength, maxLength);
        const uint32_t distance = match.dwDistance;
        longest = std::max(longest, length);
        if (length == 2 && distance <= 256) {
            int s = 0;
            while (s < 7 && g_adwRarShortBase[s + 1] <= distance - 1) s++;
            Relax(i, i + 2, base + costs.afMain[RAR_SYM_SHORT + s] + g_abyRarShortBits[s], 2, distance);
        }
        const uint32_t bonus = RAR_MatchBonus(distance);
        const int dslot = RARENC_DistSlot(distance - 1);
        RelaxRun(i, std::max(covered + 1, 3 + bonus), length, base + costs.afDist[dslot] + g_abyRarDistBits[dslot],
                 bits.afNew, 3 + bonus, distance);
        covered = std::max(covered, length);
    };
    if (m_aShort[i].dwLength) relaxNew(m_aShort[i]);
    const Block& block = m_aBlocks[i / kBlock];
    const uint32_t k = i % kBlock;
    for (uint32_t m = block.adwFirst[k]; m < block.adwFirst[k + 1]; m++) relaxNew(block.aMatches[m]);
    // A match this long is taken whole: no path starts inside it.
    return longest >= m_Level.dwNice ? longest : 0;
}

void CRarOptimalParser::Emit(size_t from, size_t to, RAR_LZSTATE* state, const RAR_LZCOSTS& costs,
                             std::vector<RAR_CODE>* codes) const {
    std::vector<uint32_t> path;
    for (uint32_t i = static_cast<uint32_t>(to - from); i > 0; i = m_aSteps[i].dwFrom) path.push_back(i);
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        const Step& node = m_aSteps[*it];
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
