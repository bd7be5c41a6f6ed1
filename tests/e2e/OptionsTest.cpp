// The show's options as a user types them, run with no display: unknown
// options end with the usage and status 2, every option also takes its
// value after "=", and each wrong value is told what is wrong with it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Commands.h"
#include "TestSupport.h"

namespace {

const char kUsage[] = "usage: velvanor [-Debug]\n";
// A short capture of the soundtrack's last seconds, to which --to is added.
const std::vector<std::string> kLastSeconds = {"--capture", "y.mkv", "--fps", "1", "--size", "32x24", "--from", "155"};

std::vector<std::string> Join(std::vector<std::string> first, const std::vector<std::string>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

TEST(Options, UnknownOptionsValuesAfterEqualsAndWhatIsWrong) {
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string output;  // in what the program printed
        bool writes = false;
    } cases[] = {
        // Refused before the pictures load, writing nothing.
        {{"--hlep"}, 2, std::string("velvanor: --hlep: unknown option\n") + kUsage},
        {{"-Debug", "--capture", "y.mkv", "--form", "10", "--to", "10.5"}, 2, "velvanor: --form: unknown option\n"},
        {{"--capture", "y.mkv", "--to=0.2", "--", "stray"}, 2, "velvanor: --: unknown option\n"},
        {{"-Debug", "--help"}, 0, kUsage},
        {{"--fps=30"}, 1, "velvanor: --fps, --size, --from and --to go with --capture FILE\n"},
        {{"--capture=y.mkv", "--fps=0"}, 1, "velvanor: --fps=0: frames per second must be a whole number from 1"},
        {{"--capture", "y.mkv", "--from", "120"},
         1,
         "velvanor: --from 120: not before the capture's default end (98.529 s); give --to as well\n"},
        {{"--capture", "y.mkv", "--to=abc"}, 1, "velvanor: --to=abc: not a number of seconds\n"},
        {{"--capture", "y.mkv", "--to", "-3"}, 1, "velvanor: --to -3: before the show's start; give seconds from 0\n"},
        {{"--capture", "y.mkv", "--from", "1e9", "--to", "2e9"},
         1,
         "velvanor: capture: --from is past the end of the soundtrack (157 s)\n"},
        // Captures, past the end of the soundtrack however far --to goes.
        {Join(kLastSeconds, {"--to", "1e3", "stray"}), 0,
         "velvanor: capture: --to is past the end of the soundtrack (157 s); the capture ends there\n", true},
        {Join(kLastSeconds, {"--to=1e9"}), 0,
         "velvanor: capture: --to is past the end of the soundtrack (157 s); the capture ends there\n", true},
    };
    for (const auto& c : cases) {
        const std::string folder = MakeTempDir();
        SCOPED_TRACE(CommandLine("velvanor", c.arguments));
        CommandResult result = RunCommand("cd " + ShellQuote(folder) + " && env -u DISPLAY -u WAYLAND_DISPLAY " +
                                          CommandLine(VELVANOR_PROGRAM, c.arguments) + " 2>&1");
        EXPECT_EQ(result.status, c.status) << result.output;
        EXPECT_NE(result.output.find(c.output), std::string::npos) << result.output;
        EXPECT_EQ(FileExists(folder + "/y.mkv"), c.writes);
    }
}

}  // namespace
