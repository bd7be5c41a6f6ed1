/*
 * Averages a picture's bytes per channel and formats the results, either as plain text or as C++
 * initialiser rows, in the order of the table.
 */
#include "ColourTable.h"

#include <cstdio>

namespace assets {

// The picture needs at least one pixel, since the pixel count is the divisor.
MeanRgb MeanColour(const RgbImage& image) {
    uint64_t sum[3] = {0, 0, 0};
    for (size_t i = 0; i < image.rgb.size(); ++i) sum[i % 3] += image.rgb[i];
    const double pixels = static_cast<double>(image.rgb.size() / 3);
    return {sum[0] / pixels, sum[1] / pixels, sum[2] / pixels};
}

namespace {

// The format must take a string and then three doubles, in that order.
std::string Rows(const std::vector<ColourEntry>& table, const char* format) {
    std::string text;
    char line[256];
    for (const ColourEntry& entry : table) {
        snprintf(line, sizeof line, format, entry.name.c_str(), entry.mean.r, entry.mean.g, entry.mean.b);
        text += line;
    }
    return text;
}

}  // namespace

std::string ColourTableText(const std::vector<ColourEntry>& table) {
    return "# Mean colour of each default picture, 0..255: name red green blue\n" + Rows(table, "%s %.1f %.1f %.1f\n");
}

// Names go between the quotes unescaped, so they must hold no quote or backslash.
std::string ColourTableRows(const std::vector<ColourEntry>& table) {
    return "// Made by velvassets: the mean colour of each default picture.\n" +
           Rows(table, "{\"%s\", %.1f, %.1f, %.1f},\n");
}

}  // namespace assets
