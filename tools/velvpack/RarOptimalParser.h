// The parse of the best level: the cheapest path through all literals and
// matches of a stretch of input under estimated symbol costs, computed again
// with the costs of its own result. On a long stretch the match finder runs
// on a thread of its own, ahead of the first pass, which takes its matches
// block by block; the result is the same.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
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
    // How the cheapest path found so far reaches a position.
    struct Step {
        uint32_t dwFrom;    // position the step starts at
        uint32_t dwLength;  // 0: a literal
        uint32_t dwDistance;
    };
    // Bits of a length value (length minus its minimum) with its extra bits,
    // for matches with a new and with an old distance.
    struct LengthBits {
        float afNew[256];
        float afOld[256];
    };
    // The matches of a block of positions, as the finder gave them.
    struct Block {
        std::vector<RAR_MATCH> aMatches;
        std::vector<uint32_t> adwFirst;  // per position of the block, into aMatches, and its end
    };
    // Fills the blocks of data[from, to), telling each one when it is done.
    void CollectMatches(size_t from, size_t to);
    // The two-byte matches within 256 bytes of data[from, to), beside the
    // collection.
    void CollectShortMatches(size_t from, size_t to);
    // Waits until the matches of position i are collected; returns how many
    // positions are.
    uint32_t WaitForMatches(uint32_t i);
    void Solve(size_t from, size_t to, const RAR_LZSTATE& start, const RAR_LZCOSTS& costs);
    // The paths from position i of the stretch; returns the length of a
    // match taken for sure there (0: none).
    uint32_t Expand(uint32_t i, size_t pos, uint32_t maxLength, const RAR_LZCOSTS& costs, const LengthBits& bits);
    void Relax(uint32_t node, uint32_t target, float cost, uint32_t length, uint32_t distance) {
        if (cost < m_afCost[target]) {
            m_afCost[target] = cost;
            m_aSteps[target] = {node, length, distance};
        }
    }
    // Every length of one distance from first to last, each at base plus
    // its price (price[0] for minLength).
    void RelaxRun(uint32_t node, uint32_t first, uint32_t last, float base, const float* price, uint32_t minLength,
                  uint32_t distance);
    // The steps of the cheapest path as codes, from the given state.
    void Emit(size_t from, size_t to, RAR_LZSTATE* state, const RAR_LZCOSTS& costs, std::vector<RAR_CODE>* codes) const;

    CRarMatchFinder* m_pFinder;
    const uint8_t* m_pData;
    RAR_LZLEVEL m_Level;
    std::vector<Block> m_aBlocks;
    std::mutex m_Mutex;
    std::condition_variable m_Collected;
    uint32_t m_nCollected = 0;  // positions whose matches are in the blocks, under m_Mutex
    // Per position of the stretch: bits from its start, the last step there
    // and the match state after it. Apart, the costs lie close together for
    // the runs of lengths tried at every position.
    std::vector<float> m_afCost;
    std::vector<Step> m_aSteps;
    std::vector<RAR_LZSTATE> m_aStates;
    std::vector<RAR_CODE> m_aTrialCodes;  // a first pass's result
    std::vector<RAR_MATCH> m_aShort;      // per position: its short match, length 0 for none
};
