// Splits data into literals and matches for the levels that decide as they
// go: greedy at the fast levels, lazy (one or two positions ahead) above.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "RarLzCoder.h"
#include "RarLzLevel.h"

class CRarMatchFinder;

class CRarLzParser {
public:
    CRarLzParser(CRarMatchFinder* finder, const uint8_t* data, const RAR_LZLEVEL& level);
    // Codes data[from, to): every position before `from` is in the match
    // finder, none from `from` on. Appends the codes and updates the state.
    void Parse(size_t from, size_t to, RAR_LZSTATE* state, const RAR_LZCOSTS& costs, std::vector<RAR_CODE>* codes);

private:
    struct Choice {
        uint32_t dwLength;  // 0: a literal
        uint32_t dwDistance;
        float fGain;  // bits saved against literals
        RAR_CODE code;
    };
    // Best choice at pos; the match finder enters pos.
    Choice Evaluate(size_t pos, size_t end, const RAR_LZSTATE& state, const RAR_LZCOSTS& costs);
    void Offer(const RAR_LZSTATE& state, const RAR_LZCOSTS& costs, uint32_t length, uint32_t distance,
               Choice* best) const;

    CRarMatchFinder* m_pFinder;
    const uint8_t* m_pData;
    RAR_LZLEVEL m_Level;
    size_t m_nInserted = 0;  // the next position to enter into the match finder
};
