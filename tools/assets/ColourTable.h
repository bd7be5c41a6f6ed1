// The table of each picture's mean colour, written for programs that must
// tell the pictures apart on screen: as text ("NAME R G B" lines) and as
// C++ rows that AssetColours.h includes.
#pragma once

#include <string>
#include <vector>

#include "JpegFile.h"

namespace assets {

struct MeanRgb {
    double r, g, b;  // 0..255
};

struct ColourEntry {
    std::string name;
    MeanRgb mean;
};

MeanRgb MeanColour(const RgbImage& image);
std::string ColourTableText(const std::vector<ColourEntry>& table);
std::string ColourTableRows(const std::vector<ColourEntry>& table);

}  // namespace assets
