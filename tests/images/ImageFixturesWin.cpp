// The fixtures and reference decodes of the Windows build's test programs,
// which cannot run Pillow or ImageMagick: the build makes them beforehand
// (fixtures.py, reference.py --all) in VELV_IMAGE_FIXTURES, every group's
// in GROUP/ and Pillow's decodes of each file in reference/GROUP/NAME.MODE.
#include <gtest/gtest.h>

#include "ImageTestSupport.h"
#include "TestSupport.h"

Rgb ReferenceDecode(const std::string& path, const char* mode) {
    const std::string root = VELV_IMAGE_FIXTURES "/";
    if (path.compare(0, root.size(), root) != 0) {
        ADD_FAILURE() << "no reference decode of " << path << ": there are only those of the fixtures in " << root;
        return Rgb{};
    }
    const std::string reference = root + "reference/" + path.substr(root.size()) + "." + mode;
    if (!FileExists(reference)) {
        ADD_FAILURE() << "no reference decode " << reference << " (Pillow could not read the file?)";
        return Rgb{};
    }
    return ReferenceFromOutput(ReadFile(reference));
}

std::string FixtureDir(const std::string& group) { return VELV_IMAGE_FIXTURES "/" + group; }
