// The fixtures and reference decodes made by running Pillow and ImageMagick
// (fixtures.py, reference.py) from the test program.
#include <map>

#include "Commands.h"
#include "ImageTestSupport.h"
#include "TestSupport.h"

Rgb ReferenceDecode(const std::string& path, const char* mode) {
    return ReferenceFromOutput(
        CommandOutput(CommandLine("/usr/bin/python3", {VELV_IMAGE_TEST_DIR "/reference.py", path, mode})));
}

std::string FixtureDir(const std::string& group) {
    static std::map<std::string, std::string> made;
    auto found = made.find(group);
    if (found != made.end()) return found->second;
    std::string dir = MakeTempDir();
    CommandOutput(CommandLine("/usr/bin/python3", {VELV_IMAGE_TEST_DIR "/fixtures.py", group, dir}));
    made[group] = dir;
    return dir;
}
