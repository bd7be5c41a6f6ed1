// The conversion routines behind the converter handles: a layout pair is
// prepared once into a plan that picks the row routine, then rows are
// converted one after another.
#pragma once

#include <cstdint>

#include "platform/hermes/Hermes.h"

namespace hermes {

enum { kRed = 0, kGreen = 1, kBlue = 2, kAlpha = 3, kChannels = 4 };

// One channel of a layout: the run of bits that its mask selects.
struct Channel {
    uint32_t mask;
    int shift;
    int width;  // 0: the layout has no such channel
};

struct Layout {
    int bytes;  // 1 for indexed layouts, else 2, 3 or 4
    bool indexed;
    Channel channel[kChannels];
};

struct Plan;
// Converts one row of width pixels; table holds the destination value of
// each palette index for indexed sources.
typedef void (*RowRoutine)(const Plan& plan, const uint8_t* source, uint8_t* dest, int width, const uint32_t* table);

struct Plan {
    Layout source;
    Layout dest;
    RowRoutine row;
    uint32_t fill;                    // destination bits set in every pixel (an opaque alpha)
    int byteShift[kChannels][2];      // shuffles: source and destination bit shift of each byte channel
    uint32_t lookup[kChannels][256];  // per channel: source channel value -> destination bits
};

// Reads a format record into a layout; false when it is not one this
// library converts from (source) or to (destination).
bool MakeLayout(const HermesFormat& format, bool source, Layout* layout);

// Prepares the conversion between two layouts.
void MakePlan(const Layout& source, const Layout& dest, Plan* plan);

// The destination value of one 0x00RRGGBB palette entry.
uint32_t ConvertPaletteEntry(const Plan& plan, uint32_t entry);

}  // namespace hermes
