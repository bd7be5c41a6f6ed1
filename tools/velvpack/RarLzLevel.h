// What each compression level does: how far and how hard it searches for
// matches and how it chooses among them.
#pragma once

#include <cstddef>
#include <cstdint>

struct RAR_LZLEVEL {
    int nDepth;           // match candidates looked at
    uint32_t dwReach;     // farthest distance searched
    uint32_t dwNice;      // a match this long is taken at once
    size_t nLookahead;    // positions looked ahead before taking a match
    int nOptimalPasses;   // passes of the cost-driven parse, 0 for none
    bool bTree;           // the binary-tree match finder instead of hash chains
    bool bShortMatches;   // two-byte matches within 256 bytes
    size_t nSparseAfter;  // after this many literals in a row positions are skipped (0: never)
    float fLazyMargin;    // bits per position looked ahead that a later match must save beyond the current one
};

// Levels 1 (fast) to 5 (best).
const RAR_LZLEVEL& RARLZ_Level(int level);
