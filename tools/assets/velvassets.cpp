// velvassets: makes the default assets of the presentation.
//
//   velvassets pictures DIR FONT   the 34 pictures, and their colour table as
//                                  colours.txt and VelvAssetColours.inc
//   velvassets music DIR           the soundtrack "from orlesk.mp3"
//
// The output is the same, byte for byte, on every run.
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "ColourTable.h"
#include "Files.h"
#include "JpegFile.h"
#include "Mp3File.h"
#include "Music.h"
#include "Pictures.h"

namespace {

constexpr int kJpegQuality = 90;

void MakePictures(const std::string& dir, const std::string& fontPath) {
    const assets::Typeface typeface(fontPath);
    std::vector<assets::ColourEntry> table;
    for (const std::string& name : assets::PictureNames()) {
        const std::vector<uint8_t> jpeg = assets::EncodeJpeg(assets::DrawPicture(name, typeface), kJpegQuality);
        assets::WriteFileAtomically(dir + "/" + name, jpeg);
        // Measured on the decoded file: that is what a viewer of it gets.
        table.push_back({name, assets::MeanColour(assets::DecodeJpeg(jpeg))});
    }
    assets::WriteFileAtomically(dir + "/colours.txt", assets::ColourTableText(table));
    assets::WriteFileAtomically(dir + "/VelvAssetColours.inc", assets::ColourTableRows(table));
}

void MakeMusic(const std::string& dir) {
    const assets::Stereo16 pcm = assets::ComposeSoundtrack();
    assets::WriteFileAtomically(dir + "/from orlesk.mp3", assets::EncodeMp3(pcm));
}

int Usage() {
    fprintf(stderr,
            "usage: velvassets pictures DIR FONT\n"
            "       velvassets music DIR\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 3 && args[0] == "pictures") {
            MakePictures(args[1], args[2]);
        } else if (args.size() == 2 && args[0] == "music") {
            MakeMusic(args[1]);
        } else {
            return Usage();
        }
    } catch (const std::exception& e) {
        fprintf(stderr, "velvassets: %s\n", e.what());
        return 1;
    }
    return 0;
}
