// RAR 2.0 decompression: LZ77 over a 1 MB window with Huffman-coded symbols,
// and the audio mode that predicts bytes of up to four interleaved channels.
#pragma once

#include <cstdint>

// Decodes the reader's current member into window (RAR_WINDOW_SIZE bytes),
// pulling packed bytes through RAR_ReadPacked. A member flagged as solid
// continues the state the previous member left; the decoded bytes go to
// the member's sink, window-sized pieces at most.
void RAR_Unpack(uint8_t* window);
