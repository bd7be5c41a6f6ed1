/*
 * Decompresses one member's packed data into the sliding window and passes the result on.
 * RAR_Unpack sets up the state, fills the input buffer and reads the code tables; DecodeLoop then
 * turns symbols into window bytes, either as literals and copies or as predicted audio samples,
 * and Flush gives the new window bytes to RAR_Output. Packed bytes come from RAR_ReadPacked
 * through a small buffer that is refilled only at fixed points. The decoder state is the single
 * object U, used together with g_RarState, so one member is decoded at a time. A solid member
 * continues from what the member before it left there, so such members must be decoded in archive
 * order.
 */
#include "files/rar/Rar_Unpack.h"

#include <cstdlib>
#include <cstring>

#include "files/rar/Rar_State.h"

namespace {

#define INPUT_SIZE 8192u
// Refill carries only this many bytes over, so it may run only once dwAddr has reached INPUT_SIZE
// - INPUT_KEEP = 8160; any earlier and unread bytes would be lost. The refill points below keep to
// that.
#define INPUT_KEEP 32u
// Refill points: the main loop, the start of a table header, the code-length loop.
#define REFILL_MAIN 8162u
#define REFILL_HEADER 8167u
#define REFILL_LENGTHS 8187u

// Copies never come closer than this to bytes not handed out yet.
#define FLUSH_MARGIN 270u

// Codes of up to QUICK_BITS bits are found with one look-up.
#define QUICK_BITS 10
// Marks a prefix without a quick answer; it cannot be mistaken for a real code length, which is at
// most 15.
#define QUICK_UNRESOLVED 0xFF

// A prefix code in canonical form: codes are handed out by rising length and, within one length,
// by rising symbol, so the lengths alone define it.
struct DECODETABLE {
    uint32_t nSymbols;
    // Left-aligned 16-bit code limits per length; 0x10000 stands for "above every code".
    uint32_t adwLimit[16];
    // Index in awSymbol of the first symbol of each length; awSymbol holds the coded symbols
    // sorted by length.
    uint32_t adwStart[16];
    uint16_t awSymbol[RAR_MAIN_SYMBOLS];
    uint8_t abyQuickLength[1 << QUICK_BITS];
    uint16_t awQuickSymbol[1 << QUICK_BITS];
};

// One channel's predictor. The K weights adapt to the data, D1 to D4 are recent deltas and their
// changes, and Dif sums the error that each possible weight change would have given.
struct AUDIOVAR {
    int K1, K2, K3, K4, K5;
    int D1, D2, D3, D4;
    int LastDelta;
    uint32_t Dif[11];
    uint32_t ByteCount;
    int LastChar;
};

// All decoder state; what a solid member continues is marked "solid".
struct UNPACKSTATE {
    uint8_t* pWindow;
    uint32_t dwWrite;    // solid
    uint32_t dwFlushed;  // solid

    uint8_t abyInput[INPUT_SIZE + 8];
    // The read position: dwAddr is the byte in abyInput and dwBit, from 0 to 7, the bits of it
    // already used.
    uint32_t dwAddr;
    uint32_t dwBit;
    uint32_t dwTop;
    uint32_t dwRealTop;  // end of the bytes that really came from the member
    // Bytes still to decode, less one: decoding runs while this is not negative, and setting it to
    // -1 stops the loop.
    int64_t nRemaining;
    uint32_t dwProduced;  // bytes of this member handed out so far

    DECODETABLE Main, Dist, Rep, Bits;       // solid, but Bits
    DECODETABLE Audio[RAR_MAX_CHANNELS];     // solid
    uint8_t abyOldLengths[RAR_MAX_LENGTHS];  // solid

    uint32_t adwOldDist[4];  // solid, with the counter
    uint32_t dwOldDistCount;
    uint32_t dwLastDist, dwLastLength;  // solid

    bool bAudio;  // solid
    uint32_t dwChannels, dwChannel;
    int nChannelDelta;
    AUDIOVAR AudioVar[RAR_MAX_CHANNELS];
};

UNPACKSTATE U;

// ---------------------------------------------------------------------------
// Bit input

inline uint32_t Peek() {
    // Three bytes always cover 16 bits from any bit position. With dwBit 3 the 24 bits are shifted
    // right by 5 and the mask drops the 3 used bits at the top.
    const uint8_t* p = U.abyInput + U.dwAddr;
    return ((static_cast<uint32_t>(p[0]) << 16 | p[1] << 8 | p[2]) >> (8 - U.dwBit)) & 0xFFFF;
}

inline void Skip(uint32_t bits) {
    U.dwBit += bits;
    U.dwAddr += U.dwBit >> 3;
    U.dwBit &= 7;
}

// Takes the next bits, at most 16, as a number: with 3 bits and 0xA000 ahead the result is 5.
inline uint32_t ExtraBits(uint32_t bits) {
    if (!bits) return 0;
    uint32_t value = Peek() >> (16 - bits);
    Skip(bits);
    return value;
}

void FirstFill() {
    U.dwTop = U.dwRealTop = RAR_ReadPacked(U.abyInput, INPUT_SIZE);
    U.dwAddr = 0;
}

void Refill() {
    memcpy(U.abyInput, U.abyInput + INPUT_SIZE - INPUT_KEEP, INPUT_KEEP);
    // 8160 is a multiple of 32, so the remainder is the same byte's new place: address 8163
    // becomes 3.
    U.dwAddr %= INPUT_KEEP;
    uint32_t got = RAR_ReadPacked(U.abyInput + INPUT_KEEP, INPUT_SIZE - INPUT_KEEP);
    U.dwTop = got ? got + INPUT_KEEP : U.dwAddr;
    // With no new bytes the real end moves down along with the kept ones: 8192 becomes 32, so the
    // last real bytes can still be decoded before InputOverrun reports true.
    if (got)
        U.dwRealTop = got + INPUT_KEEP;
    else
        U.dwRealTop = U.dwRealTop > INPUT_SIZE - INPUT_KEEP ? U.dwRealTop - (INPUT_SIZE - INPUT_KEEP) : 0;
}

// True once decoding has taken bits that never came from the member.
inline bool InputOverrun() { return U.dwAddr + (U.dwBit != 0) > U.dwRealTop; }

// ---------------------------------------------------------------------------
// Decoding tables

void BuildTable(const uint8_t* lengths, uint32_t count, DECODETABLE* table) {
    uint32_t perLength[16] = {};
    for (uint32_t i = 0; i < count; i++) perLength[lengths[i] & 15]++;
    // Length 0 means the symbol has no code; counting those would shift every entry of adwStart.
    perLength[0] = 0;
    table->nSymbols = count;
    table->adwLimit[0] = 0;
    table->adwStart[0] = 0;
    uint32_t n = 0;
    for (int length = 1; length < 16; length++) {
        // Lengths 1, 2, 2 give limits 0x8000 and 0x10000 and starts 0 and 1: code 0 is symbol 0,
        // and codes 10 and 11 are symbols 1 and 2.
        n = 2 * (n + perLength[length]);
        uint32_t limit = n << (15 - length);
        table->adwLimit[length] = limit < 0xFFFF ? limit : 0x10000;
        table->adwStart[length] = table->adwStart[length - 1] + perLength[length - 1];
    }
    uint32_t next[16];
    memcpy(next, table->adwStart, sizeof(next));
    memset(table->awSymbol, 0, sizeof(table->awSymbol));
    for (uint32_t i = 0; i < count; i++)
        if (lengths[i] & 15) table->awSymbol[next[lengths[i] & 15]++] = static_cast<uint16_t>(i);

    // Every code of a length up to QUICK_BITS is decided by its first QUICK_BITS bits.
    memset(table->abyQuickLength, QUICK_UNRESOLVED, sizeof(table->abyQuickLength));
    for (uint32_t length = 1; length <= QUICK_BITS; length++) {
        uint32_t low = table->adwLimit[length - 1], high = table->adwLimit[length];
        // In the example above, prefixes 0 to 511 get length 1 and 512 to 1023 get length 2. Since
        // no limit exceeds 0x10000, prefix stays below 1024, the size of the quick arrays.
        for (uint32_t prefix = low >> (16 - QUICK_BITS); prefix < high >> (16 - QUICK_BITS); prefix++) {
            uint32_t index = table->adwStart[length] + (((prefix << (16 - QUICK_BITS)) - low) >> (16 - length));
            table->abyQuickLength[prefix] = static_cast<uint8_t>(length);
            table->awQuickSymbol[prefix] = index < count ? table->awSymbol[index] : 0;
        }
    }
}

inline uint32_t DecodeSymbol(const DECODETABLE& table) {
    // Codes have at most 15 bits, so the lowest of the 16 is cleared before comparing with the
    // limits.
    uint32_t peek = Peek() & 0xFFFE;
    uint32_t prefix = peek >> (16 - QUICK_BITS);
    uint32_t length = table.abyQuickLength[prefix];
    if (length != QUICK_UNRESOLVED) {
        Skip(length);
        return table.awQuickSymbol[prefix];
    }
    // No code of up to QUICK_BITS bits fits, so the search goes on with the longer ones. Bits that
    // fit no code end at length 15, and an index outside the table gives symbol 0.
    length = QUICK_BITS + 1;
    while (length < 15 && table.adwLimit[length] <= peek) length++;
    Skip(length);
    uint32_t index = table.adwStart[length] + ((peek - table.adwLimit[length - 1]) >> (16 - length));
    return index < table.nSymbols ? table.awSymbol[index] : 0;
}

// Reads a set of code lengths, itself packed with the small Bits code, and builds the tables for
// the mode it selects. It produces no output bytes.
void ReadTables() {
    if (U.dwAddr > REFILL_HEADER) Refill();
    uint32_t peek = Peek();
    U.bAudio = peek & 0x8000;
    // The lengths are sent as differences from the previous set; without this flag they count from
    // zero.
    if (!(peek & 0x4000)) memset(U.abyOldLengths, 0, sizeof(U.abyOldLengths));
    Skip(2);
    uint32_t size = RAR_TABLE_LENGTHS;
    if (U.bAudio) {
        U.dwChannels = ((peek >> 12) & 3) + 1;
        // The new set may have fewer channels than the one before, which would leave the current
        // channel out of range.
        if (U.dwChannel >= U.dwChannels) U.dwChannel = 0;
        Skip(2);
        size = RAR_AUDIO_SYMBOLS * U.dwChannels;
    }

    uint8_t bitLengths[RAR_BIT_SYMBOLS];
    for (uint32_t i = 0; i < RAR_BIT_SYMBOLS; i++) {
        bitLengths[i] = static_cast<uint8_t>(Peek() >> 12);
        Skip(4);
    }
    BuildTable(bitLengths, RAR_BIT_SYMBOLS, &U.Bits);

    uint8_t lengths[RAR_MAX_LENGTHS] = {};
    for (uint32_t i = 0; i < size;) {
        if (U.dwAddr > REFILL_LENGTHS) Refill();
        uint32_t symbol = DecodeSymbol(U.Bits);
        if (symbol < 16) {
            // The sum wraps at 16: an old length of 14 and symbol 3 give 1.
            lengths[i] = static_cast<uint8_t>((symbol + U.abyOldLengths[i]) & 15);
            i++;
            continue;
        }
        uint32_t repeat;
        uint8_t value = 0;
        // Symbol 16 repeats the previous length 3 to 6 times, 17 writes 3 to 10 zeros, and the
        // last case 11 to 138 zeros. A run is cut at size, and a repeat at the very start gives
        // zeros.
        if (symbol == 16) {
            repeat = (Peek() >> 14) + 3;
            Skip(2);
            value = i ? lengths[i - 1] : 0;
        } else if (symbol == 17) {
            repeat = (Peek() >> 13) + 3;
            Skip(3);
        } else {
            repeat = (Peek() >> 9) + 11;
            Skip(7);
        }
        for (; repeat && i < size; repeat--) lengths[i++] = value;
    }

    if (U.bAudio) {
        for (uint32_t channel = 0; channel < U.dwChannels; channel++)
            BuildTable(lengths + channel * RAR_AUDIO_SYMBOLS, RAR_AUDIO_SYMBOLS, &U.Audio[channel]);
    } else {
        BuildTable(lengths, RAR_MAIN_SYMBOLS, &U.Main);
        BuildTable(lengths + RAR_DIST_OFFSET, RAR_DIST_SYMBOLS, &U.Dist);
        BuildTable(lengths + RAR_REP_OFFSET, RAR_REP_SYMBOLS, &U.Rep);
    }
    // The whole array is copied, so entries past size become zero for the next set.
    memcpy(U.abyOldLengths, lengths, sizeof(U.abyOldLengths));
}

// ---------------------------------------------------------------------------
// Output

// The window bytes from..from+count (wrapping) may now be other than zero.
void MarkDirty(uint32_t from, uint32_t count) {
    uint32_t& dirty = g_RarState.dwWindowDirty;
    uint32_t end = from + count;
    // A range that wraps reaches the window's end, so capping it there marks the whole window,
    // including the part that continues at the start.
    if (end > RAR_WINDOW_SIZE) end = RAR_WINDOW_SIZE;
    if (end > dirty) dirty = end;
}

// Hands the bytes decoded since the last flush to the member's sink; false
// (and decoding ends) when they would pass its unpacked size or the sink
// refuses them.
bool Flush() {
    RAR_STATE& s = g_RarState;
    uint32_t count = (U.dwWrite - U.dwFlushed) & RAR_WINDOW_MASK;
    uint32_t from = U.dwFlushed;
    U.dwFlushed = U.dwWrite;
    // Marked before the size check, because the bytes are in the window even when they are refused
    // and a later reset must clear them.
    MarkDirty(from, count);
    if (static_cast<uint64_t>(U.dwProduced) + count > s.Header.dwUnpSize) {
        U.nRemaining = -1;
        return false;
    }
    U.dwProduced += count;
    // Without a sink the positions and the count still advance, as the solid members that follow
    // need the window.
    if (!s.pSink) return true;
    // Bytes that wrap go out in two pieces: 16 bytes before the window's end and a count of 40
    // give 16, then 24 from the start.
    uint32_t first = RAR_WINDOW_SIZE - from < count ? RAR_WINDOW_SIZE - from : count;
    if (RAR_Output(U.pWindow + from, first) && (count == first || RAR_Output(U.pWindow, count - first))) return true;
    U.nRemaining = -1;
    return false;
}

// Repeats length bytes from distance back; an overlapping copy repeats what
// it has just written.
inline void CopyString(uint32_t length, uint32_t distance) {
    uint8_t* window = U.pWindow;
    uint32_t write = U.dwWrite;
    uint32_t from = (write - distance) & RAR_WINDOW_MASK;
    // Away from the window's end no masking is needed. An overlapping copy must run forward byte
    // by byte: distance 3 and length 8 after "abc" give "abcabcab", which memcpy does not
    // guarantee.
    if (write + length <= RAR_WINDOW_SIZE && from + length <= RAR_WINDOW_SIZE) {
        uint8_t* out = window + write;
        const uint8_t* in = window + from;
        if (from < write && distance >= length)
            memcpy(out, in, length);
        else if (distance == 1)
            memset(out, *in, length);
        else
            for (uint32_t i = 0; i < length; i++) out[i] = in[i];
    } else {
        for (uint32_t i = 0; i < length; i++)
            window[(write + i) & RAR_WINDOW_MASK] = window[(from + i) & RAR_WINDOW_MASK];
    }
    U.dwWrite = (write + length) & RAR_WINDOW_MASK;
}

// ---------------------------------------------------------------------------
// Audio prediction

uint8_t PredictAudio(uint32_t delta) {
    AUDIOVAR& v = U.AudioVar[U.dwChannel];
    v.ByteCount++;
    v.D4 = v.D3;
    v.D3 = v.D2;
    v.D2 = v.LastDelta - v.D1;
    v.D1 = v.LastDelta;
    // The prediction is kept in eighths. With LastChar 100 and all weights 0 it is 100 after the
    // shift; a delta of 5 then gives sample 95 and LastDelta -5.
    int predicted = 8 * v.LastChar + v.K1 * v.D1 + v.K2 * v.D2 + v.K3 * v.D3 + v.K4 * v.D4 + v.K5 * U.nChannelDelta;
    predicted = (predicted >> 3) & 0xFF;
    int ch = predicted - static_cast<int>(delta);
    int d = static_cast<int8_t>(delta) * 8;
    v.Dif[0] += abs(d);
    v.Dif[1] += abs(d - v.D1);
    v.Dif[2] += abs(d + v.D1);
    v.Dif[3] += abs(d - v.D2);
    v.Dif[4] += abs(d + v.D2);
    v.Dif[5] += abs(d - v.D3);
    v.Dif[6] += abs(d + v.D3);
    v.Dif[7] += abs(d - v.D4);
    v.Dif[8] += abs(d + v.D4);
    v.Dif[9] += abs(d - U.nChannelDelta);
    v.Dif[10] += abs(d + U.nChannelDelta);
    // The delta is shared as well: the next channel decoded uses it as the input of its K5 weight.
    U.nChannelDelta = v.LastDelta = static_cast<int8_t>(ch - v.LastChar);
    v.LastChar = ch;

    // Every 32 samples of a channel, the candidate with the smallest error sum moves one weight by
    // one step: odd entries lower it, even ones raise it, and entry 0 changes nothing. Weights
    // stay within -17 to 16.
    if ((v.ByteCount & 0x1F) == 0) {
        uint32_t best = 0;
        for (uint32_t i = 1; i < 11; i++)
            if (v.Dif[i] < v.Dif[best]) best = i;
        memset(v.Dif, 0, sizeof(v.Dif));
        int* weights[5] = {&v.K1, &v.K2, &v.K3, &v.K4, &v.K5};
        if (best) {
            int& k = *weights[(best - 1) / 2];
            if (best & 1) {
                if (k >= -16) k--;
            } else if (k < 16) {
                k++;
            }
        }
    }
    return static_cast<uint8_t>(ch);
}

// ---------------------------------------------------------------------------
// The member

void ResetSolidState() {
    U.dwChannel = 0;
    U.nChannelDelta = 0;
    memset(U.AudioVar, 0, sizeof(U.AudioVar));
    memset(U.adwOldDist, 0, sizeof(U.adwOldDist));
    memset(U.abyOldLengths, 0, sizeof(U.abyOldLengths));
    U.dwOldDistCount = 0;
    U.dwLastDist = U.dwLastLength = 0;
    U.dwWrite = U.dwFlushed = 0;
    // Bytes past the dirty mark are still zero, so this clears the whole window in effect. The
    // mark may be reset only afterwards.
    memset(U.pWindow, 0, g_RarState.dwWindowDirty);
    g_RarState.dwWindowDirty = 0;
}

// One main-table symbol of 256 and above (but the table switch): a copy.
void DecodeCopy(uint32_t symbol) {
    uint32_t length, distance;
    if (symbol == RAR_SYM_REPEAT_LAST) {
        length = U.dwLastLength;
        distance = U.dwLastDist;
    } else if (symbol < RAR_SYM_SHORT) {
        // The last four distances form a ring, with offset 0 the newest. With a count of 6 that is
        // slot 5 & 3 = 1, the one written last.
        distance = U.adwOldDist[(U.dwOldDistCount - (symbol - RAR_SYM_OLD_DIST) - 1) & 3];
        uint32_t r = DecodeSymbol(U.Rep);
        length = g_adwRarLenBase[r] + 2 + ExtraBits(g_abyRarLenBits[r]) + RAR_OldDistBonus(distance);
    } else if (symbol < RAR_SYM_NEW_TABLE) {
        uint32_t n = symbol - RAR_SYM_SHORT;
        distance = g_adwRarShortBase[n] + 1 + ExtraBits(g_abyRarShortBits[n]);
        length = 2;
    } else {
        uint32_t n = symbol - RAR_SYM_MATCH;
        length = g_adwRarLenBase[n] + 3 + ExtraBits(g_abyRarLenBits[n]);
        uint32_t d = DecodeSymbol(U.Dist);
        distance = g_adwRarDistBase[d] + 1 + ExtraBits(g_abyRarDistBits[d]);
        // The bonus depends on the distance, so it can be added only once that has been read.
        length += RAR_MatchBonus(distance);
    }
    U.dwLastLength = length;
    U.dwLastDist = distance;
    // Repeated distances are entered again too, so the ring follows every copy.
    U.adwOldDist[U.dwOldDistCount++ & 3] = distance;
    U.nRemaining -= length;
    CopyString(length, distance);
}

void DecodeLoop() {
    while (U.nRemaining >= 0) {
        if (U.dwAddr > REFILL_MAIN) Refill();
        // Damaged data: stop instead of decoding bytes that were never there.
        if (InputOverrun()) break;
        // Flushes when the free space ahead of the write position runs short, before a copy could
        // overwrite bytes not handed out. Equal positions mean nothing is waiting, not a full
        // window.
        if (((U.dwFlushed - U.dwWrite) & RAR_WINDOW_MASK) < FLUSH_MARGIN && U.dwFlushed != U.dwWrite && !Flush()) break;
        if (U.bAudio) {
            uint32_t symbol = DecodeSymbol(U.Audio[U.dwChannel]);
            if (symbol == RAR_AUDIO_NEW_TABLE) {
                ReadTables();
                continue;
            }
            U.pWindow[U.dwWrite] = PredictAudio(symbol);
            U.dwWrite = (U.dwWrite + 1) & RAR_WINDOW_MASK;
            // Channels take turns, one sample each.
            if (++U.dwChannel == U.dwChannels) U.dwChannel = 0;
            U.nRemaining--;
            continue;
        }
        uint32_t symbol = DecodeSymbol(U.Main);
        if (symbol < 256) {
            U.pWindow[U.dwWrite] = static_cast<uint8_t>(symbol);
            U.dwWrite = (U.dwWrite + 1) & RAR_WINDOW_MASK;
            U.nRemaining--;
        } else if (symbol == RAR_SYM_NEW_TABLE) {
            ReadTables();
        } else {
            DecodeCopy(symbol);
        }
    }
}

// A member of a solid archive may end with the tables of the next one.
void ReadLastTables() {
    // Fewer than 5 bytes left, or a refill that brought nothing, means no tables are looked for.
    if (U.dwTop < U.dwAddr + 5) return;
    if (U.bAudio) {
        if (DecodeSymbol(U.Audio[U.dwChannel]) == RAR_AUDIO_NEW_TABLE) ReadTables();
    } else if (DecodeSymbol(U.Main) == RAR_SYM_NEW_TABLE) {
        ReadTables();
    }
}

}  // namespace

void RAR_Unpack(uint8_t* window) {
    RAR_STATE& s = g_RarState;
    // The header flag counts only if a member was decoded before in this session; otherwise there
    // is no state to continue.
    bool solid = s.bDecoded && (s.Header.wFlags & RAR_FILE_SOLID);
    s.bDecoded = true;
    U.pWindow = window;
    U.dwAddr = U.dwBit = 0;
    U.dwProduced = 0;
    if (!solid) ResetSolidState();
    FirstFill();
    // A solid member starts with the tables in force, which ReadLastTables may have replaced at
    // the end of the member before.
    if (!solid) ReadTables();
    // An empty member starts at -1, so DecodeLoop does nothing.
    U.nRemaining = static_cast<int64_t>(s.Header.dwUnpSize) - 1;
    DecodeLoop();
    ReadLastTables();
    // DecodeLoop flushes only when space runs short, so the rest goes out here. The result is not
    // needed: ProcessMember judges the member by its sink flag, byte count and CRC.
    Flush();
}
