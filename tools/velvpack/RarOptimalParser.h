// The parse of the best level: the cheapest path through all literals and
// matches of a stretch of input under estimated symbol costs, computed again
// with the costs of its own result.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "RarLzCoder.h"
#include "RarLzLevel.h"
#include "RarMatchFinder.h"

class CRarOptimalParser {
public:
    CRarOptimalParser(CRarMatchFinder* finder, const uint8_t* data, const RAR_LZLEVEL& level);
    // Codes data[from, to): every position before `from` is in the match
    // finder, none from `from` on. Appends the codes and updates the state.
    void Parse(size_t from, size_t to, RAR_LZSTATE* state, const RAR_LZCOSTS& costs, std::vector<RAR_CODE>* codes);

private:
    struct Node {
        float fCost;        // bits from the start of the stretch
        uint32_t dwFrom;    // node the step came from
        uint32_t dwLength;  // 0: a literal
        uint32_t dwDistance;
        RAR_LZSTATE state;  // after the step
    };
    void CollectMatches(size_t from, size_t to);
    void Solve(size_t from, size_t to, const RAR_LZSTATE& start, const RAR_LZCOSTS& costs);
    void Relax(uint32_t node, uint32_t target, float cost, uint32_t length, uint32_t distance);
    // The steps of the cheapest path as codes, from the given state.
    void Emit(size_t from, size_t to, RAR_LZSTATE* state, const RAR_LZCOSTS& costs, std::vector<RAR_CODE>* codes) const;

    CRarMatchFinder* m_pFinder;
    const uint8_t* m_pData;
    RAR_LZLEVEL m_Level;
    std::vector<RAR_MATCH> m_aMatches;
    std::vector<uint32_t> m_adwFirstMatch;  // per position, into m_aMatches
    std::vector<Node> m_aNodes;
};
