// The presentation's timeline as the default assets see it: the moments at
// which the picture on screen changes, and the order in which the pictures
// appear. The soundtrack puts a bar line on every change.
#pragma once

#include <array>

namespace assets {

// Stream time in seconds at which the next picture takes over. Change 5
// is 10.35, where "7.jpg" starts to cover "6.jpg"; the last one brings the
// closing logo.
constexpr std::array<double, 32> kPictureChanges = {
    1.775,  3.501,  5.21,   6.914,  10.35,  13.778, 15.501, 17.213, 18.927, 20.641, 23.612,
    25.907, 28.297, 32.718, 36.219, 39.761, 43.467, 46.811, 53.33,  55.935, 58.53,  61.049,
    63.633, 66.282, 68.816, 71.389, 73.979, 76.61,  78.804, 81.104, 86.758, 93.529,
};

// Picture numbers in the order they are shown, from t = 0.
constexpr std::array<int, 32> kShowOrder = {
    2,  3,  4,  5,  6,  7,  8,  1,  9,  10, 11, 12, 13, 14, 15, 16,
    17, 18, 19, 20, 21, 22, 23, 24, 32, 25, 26, 27, 28, 29, 30, 31,
};

// Length of the soundtrack in seconds; the presentation stops drawing at
// about 156.73.
constexpr double kSoundtrackSeconds = 157.0;

}  // namespace assets
