// velvshown R G B: prints the default picture a screen of mean colour
// (R, G, B), each 0 to 255, shows, as the end-to-end tests judge it (the
// nearest picture, when nearer than 12), or nothing. Status 2 on wrong usage.
#include <cstdio>
#include <cstdlib>

#include "AssetColours.h"

int main(int argc, char* argv[]) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: velvshown R G B\n");
        return 2;
    }
    VELV_ASSET_MATCH match = VELV_MatchAssetColour(std::atof(argv[1]), std::atof(argv[2]), std::atof(argv[3]));
    if (match.dDistance < 12.0) std::printf("%s\n", match.pszName);
    return 0;
}
