// The table header of the compressed stream: the mode bits, the 19 lengths of
// the bit-length code, then every code length coded with it (singly, as a
// change against the previous lengths, or as runs).
#pragma once

#include <cstddef>
#include <cstdint>

class CRarBitWriter;

// Writes the header for `lengths` (374 LZ lengths, or 257 per audio
// channel) and returns its size in bits; with a null writer it only
// measures. `previous` holds the lengths of the header before when that one
// had the same size, else null: the header then codes against them if that is
// smaller, otherwise it starts from zero lengths.
size_t RARENC_WriteTableHeader(CRarBitWriter* out, bool audio, int channels, const uint8_t* lengths,
                               const uint8_t* previous);
