// The default pictures: the title "velv.jpg", the numbered "1.jpg" to
// "32.jpg" and the closing logo "kdv.jpg", each 800 x 600 with its own
// colour scheme and its number (or name) in large type.
#pragma once

#include <string>
#include <vector>

#include "Canvas.h"
#include "JpegFile.h"

namespace assets {

constexpr int kPictureWidth = 800;
constexpr int kPictureHeight = 600;

// The member names in the order they are made: title, 1 to 32, logo.
std::vector<std::string> PictureNames();

// Draws the picture with that member name.
RgbImage DrawPicture(const std::string& name, const Typeface& typeface);

}  // namespace assets
