// MP3 encoding with libmp3lame.
#pragma once

#include <cstdint>
#include <vector>

#include "Music.h"

namespace assets {

// 128 kbit/s constant bit rate, joint stereo, 44100 Hz. The first frame is
// an Info tag with the encoder delay and padding, so gapless decoders give
// back exactly the samples that went in, sample 0 at stream position 0.
std::vector<uint8_t> EncodeMp3(const Stereo16& pcm);

}  // namespace assets
