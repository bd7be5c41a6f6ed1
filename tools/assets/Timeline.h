// The presentation's timeline as the default assets see it, taken from the
// show's time table: the moments at which the picture on screen changes,
// and the order in which the pictures appear. The soundtrack puts a bar
// line on every change.
#pragma once

#include <array>

#include "show/Show_TimeTable.h"

namespace assets {

// Stream time in seconds at which the next picture takes over: the lower
// bound of every window after the first. Change 5 is 10.35, where "7.jpg"
// starts to cover "6.jpg"; the last one brings the closing logo.
constexpr std::array<double, SHOW_PICTURES> PictureChanges() {
    std::array<double, SHOW_PICTURES> changes{};
    for (int i = 0; i < SHOW_PICTURES; ++i) changes[i] = g_aShowWindows[i + 1].lower.dValue;
    return changes;
}
constexpr std::array<double, SHOW_PICTURES> kPictureChanges = PictureChanges();

// Picture numbers in the order they are shown, from t = 0.
constexpr std::array<int, SHOW_PICTURES> ShowOrder() {
    std::array<int, SHOW_PICTURES> order{};
    for (int i = 0; i < SHOW_PICTURES; ++i) order[i] = g_aShowWindows[i].nPicture;
    return order;
}
constexpr std::array<int, SHOW_PICTURES> kShowOrder = ShowOrder();

// Length of the soundtrack in seconds; the presentation stops drawing at
// about 156.73.
constexpr double kSoundtrackSeconds = 157.0;

}  // namespace assets
