#include "platform/portable/hermes/HermesConvert.h"

#include <cstring>

namespace hermes {

namespace {

// ---------------------------------------------------------------------------
// Pixel values and channels

template <int Bytes>
inline uint32_t LoadPixel(const uint8_t* p) {
    uint32_t value = p[0] | static_cast<uint32_t>(p[1]) << 8;
    if (Bytes >= 3) value |= static_cast<uint32_t>(p[2]) << 16;
    if (Bytes >= 4) value |= static_cast<uint32_t>(p[3]) << 24;
    return value;
}

template <int Bytes>
inline void StorePixel(uint8_t* p, uint32_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
    if (Bytes >= 3) p[2] = static_cast<uint8_t>(value >> 16);
    if (Bytes >= 4) p[3] = static_cast<uint8_t>(value >> 24);
}

uint32_t LoadPixel(const uint8_t* p, int bytes) {
    uint32_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | p[i];
    return value;
}

void StorePixel(uint8_t* p, int bytes, uint32_t value) {
    for (int i = 0; i < bytes; ++i, value >>= 8) p[i] = static_cast<uint8_t>(value);
}

Channel ChannelOf(uint32_t mask) {
    Channel channel = {mask, 0, 0};
    if (mask) {
        channel.shift = __builtin_ctz(mask);
        channel.width = __builtin_popcount(mask);
    }
    return channel;
}

bool Contiguous(uint32_t mask) {
    if (!mask) return true;
    uint32_t run = mask >> __builtin_ctz(mask);
    return (run & (run + 1)) == 0;
}

// Rescales a channel value from one bit width to another. Widening repeats
// the value's bits downwards, so the largest value stays the largest (a
// 5-bit 31 becomes 255); narrowing keeps the top bits.
uint32_t Scale(uint32_t value, int from, int to) {
    if (to <= from) return value >> (from - to);
    uint64_t repeated = 0;
    int filled = 0;
    while (filled < to) {
        repeated = repeated << from | value;
        filled += from;
    }
    return static_cast<uint32_t>(repeated >> (filled - to));
}

bool BothHave(const Plan& plan, int c) { return plan.source.channel[c].width && plan.dest.channel[c].width; }

uint32_t ConvertValue(const Plan& plan, uint32_t value) {
    uint32_t out = plan.fill;
    for (int c = 0; c < kChannels; ++c) {
        if (!BothHave(plan, c)) continue;
        const Channel& from = plan.source.channel[c];
        const Channel& to = plan.dest.channel[c];
        out |= Scale((value & from.mask) >> from.shift, from.width, to.width) << to.shift;
    }
    return out;
}

// ---------------------------------------------------------------------------
// Row routines

// Any layouts: each channel computed in full.
void GenericRow(const Plan& plan, const uint8_t* s, uint8_t* d, int width, const uint32_t*) {
    const int sb = plan.source.bytes, db = plan.dest.bytes;
    for (int x = 0; x < width; ++x, s += sb, d += db) StorePixel(d, db, ConvertValue(plan, LoadPixel(s, sb)));
}

// Source channels of at most 8 bits: one table look-up per channel.
template <int SB, int DB>
struct LookupRows {
    static void Run(const Plan& plan, const uint8_t* s, uint8_t* d, int width, const uint32_t*) {
        const Channel* ch = plan.source.channel;
        const uint32_t(*lut)[256] = plan.lookup;
        for (int x = 0; x < width; ++x, s += SB, d += DB) {
            uint32_t v = LoadPixel<SB>(s);
            uint32_t out = plan.fill | lut[kRed][(v & ch[kRed].mask) >> ch[kRed].shift] |
                           lut[kGreen][(v & ch[kGreen].mask) >> ch[kGreen].shift] |
                           lut[kBlue][(v & ch[kBlue].mask) >> ch[kBlue].shift] |
                           lut[kAlpha][(v & ch[kAlpha].mask) >> ch[kAlpha].shift];
            StorePixel<DB>(d, out);
        }
    }
};

// 8-bit channels on byte boundaries: bytes move, nothing is rescaled.
template <int SB, int DB>
struct ShuffleRows {
    static void Run(const Plan& plan, const uint8_t* s, uint8_t* d, int width, const uint32_t*) {
        const int(*shift)[2] = plan.byteShift;
        for (int x = 0; x < width; ++x, s += SB, d += DB) {
            uint32_t v = LoadPixel<SB>(s);
            uint32_t out = plan.fill;
            for (int c = 0; c < kChannels; ++c)
                if (shift[c][0] >= 0) out |= ((v >> shift[c][0]) & 0xFF) << shift[c][1];
            StorePixel<DB>(d, out);
        }
    }
};

// Byte sources for the fixed shuffles: an index into the source pixel, or
// one of these constants.
enum { kZero = -1, kFull = -2 };

// The destination byte that a fixed shuffle takes from source byte I of a
// pixel value.
template <int I>
inline uint32_t Pick(uint32_t value) {
    return I == kZero ? 0 : I == kFull ? 0xFF : (value >> (8 * (I < 0 ? 0 : I))) & 0xFF;
}

// The shuffles the loaders' layouts need on the way to the OpenGL layouts,
// with the byte order fixed at compile time.
template <int SB, int DB, int I0, int I1, int I2, int I3>
void FixedShuffleRow(const Plan&, const uint8_t* s, uint8_t* d, int width, const uint32_t*) {
    for (int x = 0; x < width; ++x, s += SB, d += DB) {
        const uint32_t v = LoadPixel<SB>(s);
        StorePixel<DB>(d, Pick<I0>(v) | Pick<I1>(v) << 8 | Pick<I2>(v) << 16 | Pick<I3>(v) << 24);
    }
}

template <int DB>
void IndexedRow(const Plan&, const uint8_t* s, uint8_t* d, int width, const uint32_t* table) {
    for (int x = 0; x < width; ++x, d += DB) StorePixel<DB>(d, table[s[x]]);
}

struct FixedShuffle {
    int sourceBytes, destBytes;
    int order[4];  // the source of each destination byte
    RowRoutine row;
};

const FixedShuffle kFixedShuffles[] = {
    {3, 3, {2, 1, 0, kZero}, FixedShuffleRow<3, 3, 2, 1, 0, kZero>},  // BGR -> RGB
    {3, 4, {2, 1, 0, kZero}, FixedShuffleRow<3, 4, 2, 1, 0, kZero>},  // BGR -> RGB0
    {3, 4, {0, 1, 2, kZero}, FixedShuffleRow<3, 4, 0, 1, 2, kZero>},  // RGB -> RGB0
    {4, 4, {2, 1, 0, kZero}, FixedShuffleRow<4, 4, 2, 1, 0, kZero>},  // BGRA -> RGB0
    {4, 4, {2, 1, 0, 3}, FixedShuffleRow<4, 4, 2, 1, 0, 3>},          // BGRA -> RGBA
    {4, 3, {2, 1, 0, kZero}, FixedShuffleRow<4, 3, 2, 1, 0, kZero>},  // BGRA -> RGB
    {4, 3, {0, 1, 2, kZero}, FixedShuffleRow<4, 3, 0, 1, 2, kZero>},  // RGBA -> RGB
    {3, 4, {2, 1, 0, kFull}, FixedShuffleRow<3, 4, 2, 1, 0, kFull>},  // BGR -> RGBA, opaque
    {3, 4, {0, 1, 2, kFull}, FixedShuffleRow<3, 4, 0, 1, 2, kFull>},  // RGB -> RGBA, opaque
};

// The row routine of a pair of pixel widths (2, 3 or 4 bytes each).
template <template <int, int> class Rows>
RowRoutine RoutineFor(int sb, int db) {
    static const RowRoutine table[3][3] = {{Rows<2, 2>::Run, Rows<2, 3>::Run, Rows<2, 4>::Run},
                                           {Rows<3, 2>::Run, Rows<3, 3>::Run, Rows<3, 4>::Run},
                                           {Rows<4, 2>::Run, Rows<4, 3>::Run, Rows<4, 4>::Run}};
    return table[sb - 2][db - 2];
}

RowRoutine IndexedRowFor(int db) {
    static const RowRoutine table[3] = {IndexedRow<2>, IndexedRow<3>, IndexedRow<4>};
    return table[db - 2];
}

bool ByteChannel(const Channel& channel) { return !channel.width || (channel.width == 8 && channel.shift % 8 == 0); }

// Plans a shuffle when every channel that matters is a whole byte; false
// otherwise.
bool PlanShuffle(Plan* plan) {
    const Layout &from = plan->source, &to = plan->dest;
    if (from.bytes < 3 || to.bytes < 3) return false;
    for (int c = 0; c < kChannels; ++c)
        if (!ByteChannel(to.channel[c]) || (to.channel[c].width && !ByteChannel(from.channel[c]))) return false;

    int order[4] = {kZero, kZero, kZero, kZero};
    for (int c = 0; c < kChannels; ++c) {
        plan->byteShift[c][0] = BothHave(*plan, c) ? from.channel[c].shift : -1;
        plan->byteShift[c][1] = to.channel[c].shift;
        if (!to.channel[c].width) continue;
        int byte = to.channel[c].shift / 8;
        if (from.channel[c].width)
            order[byte] = from.channel[c].shift / 8;
        else if (c == kAlpha)
            order[byte] = kFull;
    }
    plan->row = RoutineFor<ShuffleRows>(from.bytes, to.bytes);
    for (const FixedShuffle& fixed : kFixedShuffles) {
        if (fixed.sourceBytes != from.bytes || fixed.destBytes != to.bytes) continue;
        if (memcmp(fixed.order, order, sizeof(int) * to.bytes) == 0) plan->row = fixed.row;
    }
    return true;
}

bool PlanLookup(Plan* plan) {
    for (int c = 0; c < kChannels; ++c)
        if (plan->source.channel[c].width > 8) return false;
    memset(plan->lookup, 0, sizeof(plan->lookup));
    for (int c = 0; c < kChannels; ++c) {
        if (!BothHave(*plan, c)) continue;
        const Channel& from = plan->source.channel[c];
        const Channel& to = plan->dest.channel[c];
        for (uint32_t v = 0; v < (1u << from.width); ++v)
            plan->lookup[c][v] = Scale(v, from.width, to.width) << to.shift;
    }
    plan->row = RoutineFor<LookupRows>(plan->source.bytes, plan->dest.bytes);
    return true;
}

}  // namespace

bool MakeLayout(const HermesFormat& format, bool source, Layout* layout) {
    memset(layout, 0, sizeof(*layout));
    if (format.indexed) {
        if (!source || format.bits != 8) return false;
        layout->bytes = 1;
        layout->indexed = true;
        return true;
    }
    if (format.bits != 16 && format.bits != 24 && format.bits != 32) return false;
    // Mask bits beyond the pixel's width select nothing.
    const uint32_t inside = format.bits == 32 ? 0xFFFFFFFFu : (1u << format.bits) - 1;
    const int32_t masks[kChannels] = {format.r, format.g, format.b, format.a};
    for (int c = 0; c < kChannels; ++c) {
        uint32_t mask = static_cast<uint32_t>(masks[c]) & inside;
        if (!Contiguous(mask)) return false;
        layout->channel[c] = ChannelOf(mask);
    }
    layout->bytes = format.bits / 8;
    return true;
}

void MakePlan(const Layout& source, const Layout& dest, Plan* plan) {
    plan->source = source;
    plan->dest = dest;
    plan->fill = (dest.channel[kAlpha].width && !source.channel[kAlpha].width) ? dest.channel[kAlpha].mask : 0;
    if (source.indexed) {
        // Palette entries are converted as 0x00RRGGBB pixels.
        plan->source.channel[kRed] = ChannelOf(0xFF0000);
        plan->source.channel[kGreen] = ChannelOf(0x00FF00);
        plan->source.channel[kBlue] = ChannelOf(0x0000FF);
        plan->row = IndexedRowFor(dest.bytes);
        return;
    }
    if (PlanShuffle(plan) || PlanLookup(plan)) return;
    plan->row = GenericRow;
}

uint32_t ConvertPaletteEntry(const Plan& plan, uint32_t entry) { return ConvertValue(plan, entry); }

}  // namespace hermes
