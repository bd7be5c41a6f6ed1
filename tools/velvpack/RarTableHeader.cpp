#include "RarTableHeader.h"

#include <cstring>
#include <vector>

#include "RarBitWriter.h"
#include "RarEncTables.h"
#include "RarHuffman.h"

namespace {

// Bit-length symbols: 0..15 a length (added to the base length mod 16),
// 16 repeats the previous length 3..6 times, 17 writes 3..10 zeros, 18 writes
// 11..138 zeros.
const int kRepeat = 16, kZeros = 17, kLongZeros = 18;
const int kExtraBits[RAR_BIT_SYMBOLS] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};

struct Step {
    uint8_t symbol;
    uint8_t run;  // positions it covers
};

struct Plan {
    std::vector<Step> steps;
    uint8_t bitLengths[RAR_BIT_SYMBOLS];
    size_t bits;
};

// The cheapest steps for the given symbol costs (shortest path over positions).
// A long zero run costs the same whatever its length, so at each position only
// the cheapest end within reach matters: a queue of ends, cheapest first,
// follows the reach down a stretch of zeros (ties go to the shorter run).
std::vector<Step> CheapestSteps(const uint8_t* lengths, const uint8_t* base, int size, const uint32_t* cost) {
    uint32_t best[RAR_MAX_LENGTHS + 1];
    Step choice[RAR_MAX_LENGTHS];
    int zeros[RAR_MAX_LENGTHS + 1], repeats[RAR_MAX_LENGTHS + 1];
    int ends[RAR_MAX_LENGTHS];  // queue of run ends, best[] rising from front to back
    int front = 0, back = 0;
    best[size] = 0;
    zeros[size] = repeats[size] = 0;
    for (int i = size - 1; i >= 0; i--) {
        zeros[i] = lengths[i] == 0 ? zeros[i + 1] + 1 : 0;
        repeats[i] = i > 0 && lengths[i] == lengths[i - 1] ? repeats[i + 1] + 1 : 0;
    }
    for (int i = size - 1; i >= 0; i--) {
        uint8_t single = static_cast<uint8_t>((lengths[i] - base[i]) & 15);
        best[i] = cost[single] + best[i + 1];
        choice[i] = {single, 1};
        auto consider = [&](int symbol, int run) {
            uint32_t total = cost[symbol] + best[i + run];
            if (total < best[i]) {
                best[i] = total;
                choice[i] = {static_cast<uint8_t>(symbol), static_cast<uint8_t>(run)};
            }
        };
        for (int run = 3; run <= 6 && run <= repeats[i]; run++) consider(kRepeat, run);
        for (int run = 3; run <= 10 && run <= zeros[i]; run++) consider(kZeros, run);
        if (zeros[i] < 11) {
            front = back = 0;
            continue;
        }
        const int nearest = i + 11;
        while (back > front && best[ends[back - 1]] >= best[nearest]) back--;
        ends[back++] = nearest;
        const int farthest = i + (zeros[i] < 138 ? zeros[i] : 138);
        while (ends[front] > farthest) front++;
        consider(kLongZeros, ends[front] - i);
    }
    std::vector<Step> steps;
    for (int i = 0; i < size; i += choice[i].run) steps.push_back(choice[i]);
    return steps;
}

// Alternates between choosing steps for given costs and a code for the
// chosen steps; keeps the smallest result.
Plan MakePlan(const uint8_t* lengths, const uint8_t* base, int size) {
    uint32_t cost[RAR_BIT_SYMBOLS];
    for (int s = 0; s < RAR_BIT_SYMBOLS; s++) cost[s] = 4 + kExtraBits[s];
    Plan best;
    best.bits = SIZE_MAX;
    for (int round = 0; round < 3; round++) {
        Plan plan;
        plan.steps = CheapestSteps(lengths, base, size, cost);
        uint32_t counts[RAR_BIT_SYMBOLS] = {};
        for (const Step& step : plan.steps) counts[step.symbol]++;
        RARHUFF_BuildLengths(counts, RAR_BIT_SYMBOLS, RAR_MAX_CODE_BITS, plan.bitLengths);
        plan.bits = 4 * RAR_BIT_SYMBOLS;
        for (int s = 0; s < RAR_BIT_SYMBOLS; s++) {
            plan.bits += static_cast<size_t>(counts[s]) * (plan.bitLengths[s] + kExtraBits[s]);
            cost[s] = (plan.bitLengths[s] ? plan.bitLengths[s] : RAR_MAX_CODE_BITS) + kExtraBits[s];
        }
        if (plan.bits < best.bits) best = plan;
    }
    return best;
}

void WritePlan(CRarBitWriter* out, const Plan& plan) {
    for (int s = 0; s < RAR_BIT_SYMBOLS; s++) out->Put(plan.bitLengths[s], 4);
    uint16_t codes[RAR_BIT_SYMBOLS];
    RARHUFF_BuildCodes(plan.bitLengths, RAR_BIT_SYMBOLS, codes);
    for (const Step& step : plan.steps) {
        out->PutCode(codes[step.symbol], plan.bitLengths[step.symbol]);
        if (step.symbol == kRepeat) out->Put(step.run - 3, 2);
        if (step.symbol == kZeros) out->Put(step.run - 3, 3);
        if (step.symbol == kLongZeros) out->Put(step.run - 11, 7);
    }
}

// The header planned last, with what it was planned for: a block's tables
// are measured, then written, and the plan is made once for both.
struct LastPlan {
    bool valid = false;
    bool audio = false;
    int channels = 0;
    bool hasPrevious = false;
    uint8_t lengths[RAR_MAX_LENGTHS];
    uint8_t previous[RAR_MAX_LENGTHS];
    Plan plan;
    bool keepPrevious = false;
};

bool SameRequest(const LastPlan& last, bool audio, int channels, const uint8_t* lengths, const uint8_t* previous,
                 int size) {
    return last.valid && last.audio == audio && last.channels == channels &&
           last.hasPrevious == (previous != nullptr) && memcmp(last.lengths, lengths, static_cast<size_t>(size)) == 0 &&
           (!previous || memcmp(last.previous, previous, static_cast<size_t>(size)) == 0);
}

}  // namespace

size_t RARENC_WriteTableHeader(CRarBitWriter* out, bool audio, int channels, const uint8_t* lengths,
                               const uint8_t* previous) {
    const int size = audio ? RAR_AUDIO_SYMBOLS * channels : RAR_TABLE_LENGTHS;
    static LastPlan last;
    if (!SameRequest(last, audio, channels, lengths, previous, size)) {
        static const uint8_t kZeroBase[RAR_MAX_LENGTHS] = {};
        last.plan = MakePlan(lengths, kZeroBase, size);
        last.keepPrevious = false;
        if (previous) {
            Plan delta = MakePlan(lengths, previous, size);
            if (delta.bits < last.plan.bits) {
                last.plan = delta;
                last.keepPrevious = true;
            }
        }
        last.valid = true;
        last.audio = audio;
        last.channels = channels;
        last.hasPrevious = previous != nullptr;
        memcpy(last.lengths, lengths, static_cast<size_t>(size));
        if (previous) memcpy(last.previous, previous, static_cast<size_t>(size));
    }
    const size_t modeBits = audio ? 4 : 2;
    if (out) {
        out->Put(audio, 1);
        out->Put(last.keepPrevious, 1);
        if (audio) out->Put(channels - 1, 2);
        WritePlan(out, last.plan);
    }
    return modeBits + last.plan.bits;
}
