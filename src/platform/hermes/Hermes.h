// The pixel-conversion library interface used by the engine, written for
// this platform: converters between pixel layouts described by channel
// masks (16, 24 and 32 bits, or 8-bit palette indices as sources), and
// palettes for the indexed sources.
#pragma once

#include <cstdint>

// A converter or palette handle; 0 means failure.
typedef int HermesHandle;

// One pixel layout. A pixel of `bits` bits is a little-endian value; each
// mask selects the bits of its channel (contiguous bits, 0 = no channel).
// An indexed layout (8 bits) holds palette indices and has no masks.
struct HermesFormat {
    int32_t r;
    int32_t g;
    int32_t b;
    int32_t a;
    int bits;
    char indexed;
};

// Initialises the library; 1 on success, 0 on failure.
int Hermes_Init();

HermesHandle Hermes_ConverterInstance(unsigned long flags);
void Hermes_ConverterReturn(HermesHandle converter);

HermesHandle Hermes_PaletteInstance();
void Hermes_PaletteReturn(HermesHandle palette);
// Loads 256 entries of the form 0x00RRGGBB.
void Hermes_PaletteSet(HermesHandle palette, const int32_t* entries);

// Prepares the converter for one pair of layouts; 0 when the pair cannot be
// converted (an indexed or 8-bit destination, a width other than 16, 24 or
// 32 bits, a mask that is not one run of bits).
int Hermes_ConverterRequest(HermesHandle converter, HermesFormat* source, HermesFormat* dest);
// Gives an indexed source its palette (the destination palette is not used
// by true-colour destinations); 0 for an unknown handle.
int Hermes_ConverterPalette(HermesHandle converter, HermesHandle sourcePalette, HermesHandle destPalette);
// Converts a rectangle. Source and destination sizes must be equal (no
// scaling). Bits outside the destination's channel masks are written 0; a
// destination alpha channel without a source alpha channel is written opaque.
int Hermes_ConverterCopy(HermesHandle converter, void* s_pixels, int s_x, int s_y, int s_width, int s_height,
                         int s_pitch, void* d_pixels, int d_x, int d_y, int d_width, int d_height, int d_pitch);
