// Tells the default pictures apart by their mean colour, as measured by
// velvassets on the files it wrote. Any two pictures lie clearly apart
// under this measure, far more than scaling or 5-bit colour on screen move
// a picture's mean.
#pragma once

#include <cmath>

struct VELV_ASSET_COLOUR {
    const char* pszName;
    double r, g, b;  // 0..255
};

inline constexpr VELV_ASSET_COLOUR g_VelvAssetColours[] = {
#include "VelvAssetColours.inc"
};

struct VELV_ASSET_MATCH {
    const char* pszName;  // the nearest picture
    double dDistance;     // from the nearest picture's mean colour
    double dRunnerUp;     // from the second nearest
};

// The picture whose mean colour is nearest to (r, g, b), by Euclidean
// distance in RGB.
inline VELV_ASSET_MATCH VELV_MatchAssetColour(double r, double g, double b) {
    VELV_ASSET_MATCH match{nullptr, HUGE_VAL, HUGE_VAL};
    for (const VELV_ASSET_COLOUR& entry : g_VelvAssetColours) {
        const double d =
            std::sqrt((r - entry.r) * (r - entry.r) + (g - entry.g) * (g - entry.g) + (b - entry.b) * (b - entry.b));
        if (d < match.dDistance) {
            match.dRunnerUp = match.dDistance;
            match.dDistance = d;
            match.pszName = entry.pszName;
        } else if (d < match.dRunnerUp) {
            match.dRunnerUp = d;
        }
    }
    return match;
}
