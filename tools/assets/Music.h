// The default soundtrack, synthesised from its score.
#pragma once

#include <cstdint>
#include <vector>

namespace assets {

// 16-bit stereo at 44100 Hz, left and right interleaved.
using Stereo16 = std::vector<int16_t>;

Stereo16 ComposeSoundtrack();

}  // namespace assets
