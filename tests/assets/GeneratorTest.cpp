// velvassets: the same bytes on every run, and clear errors that leave no
// partial file behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Commands.h"
#include "TestSupport.h"

namespace {

// The tool's status and everything it printed.
CommandResult RunTool(const std::vector<std::string>& arguments) {
    // Folding stderr into stdout lets the message checks find error text on either stream.
    return RunCommand(CommandLine(VELV_ASSETS_TOOL, arguments) + " 2>&1");
}

// Mixes the results of both commands, 5 named files and 32 numbered pictures, so a test that walks
// the list must run "pictures" and "music" into the same folder first.
std::vector<std::string> Outputs() {
    std::vector<std::string> names{"velv.jpg", "kdv.jpg", "from orlesk.mp3", "colours.txt", "VelvAssetColours.inc"};
    for (int n = 1; n <= 32; ++n) names.push_back(std::to_string(n) + ".jpg");
    return names;
}

TEST(Generator, MakesTheSameBytesOnEveryRun) {
    const std::string dir = MakeTempDir();
    ASSERT_EQ(RunTool({"pictures", dir, VELV_ASSET_FONT}).status, 0);
    ASSERT_EQ(RunTool({"music", dir}).status, 0);
    for (const std::string& name : Outputs()) {
        const std::string built = std::string(VELV_ASSET_DIR) + "/" + name;
        ASSERT_TRUE(FileExists(dir + "/" + name)) << name;
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing whole binary files; the name
        // is enough to find the culprit.
        EXPECT_TRUE(ReadFile(dir + "/" + name) == ReadFile(built)) << name << " differs from the build's copy";
        // The tool writes under a .tmp name, as the error texts below show, so a finished run must
        // leave none behind.
        EXPECT_FALSE(FileExists(dir + "/" + name + ".tmp")) << name;
    }
}

struct BadCall {
    const char* label;
    std::vector<std::string> arguments;
    int status;
    std::string message;
    std::string leftover;  // a file that must not exist afterwards
};

TEST(Generator, ReportsBadCallsClearly) {
    const std::string dir = MakeTempDir();
    // Never created, so opening any file below it fails with the system's "No such file or
    // directory".
    const std::string missing = dir + "/no such folder";
    // Status 2 stands for a call the tool cannot understand, status 1 for a valid command that
    // failed.
    const BadCall calls[] = {
        {"no command", {}, 2, "usage: velvassets pictures DIR FONT", ""},
        {"unknown command", {"icons", dir}, 2, "usage: velvassets pictures DIR FONT", ""},
        {"missing font",
         {"pictures", dir, dir + "/none.ttf"},
         1,
         "velvassets: cannot open the font " + dir + "/none.ttf",
         dir + "/velv.jpg"},
        {"pictures into a missing folder",
         {"pictures", missing, VELV_ASSET_FONT},
         1,
         "velvassets: cannot create " + missing + "/velv.jpg.tmp: No such file or directory",
         ""},
        {"music into a missing folder",
         {"music", missing},
         1,
         "velvassets: cannot create " + missing + "/from orlesk.mp3.tmp: No such file or directory",
         ""},
    };
    for (const BadCall& call : calls) {
        const CommandResult run = RunTool(call.arguments);
        EXPECT_EQ(run.status, call.status) << call.label;
        // Searches for the message as a substring, so further output around it does not fail the
        // case.
        EXPECT_NE(run.output.find(call.message), std::string::npos) << call.label << ": " << run.output;
        // An empty leftover means the case has no file to check.
        if (!call.leftover.empty()) {
            EXPECT_FALSE(FileExists(call.leftover)) << call.label;
        }
    }
}

}  // namespace
