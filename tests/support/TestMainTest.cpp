// The test main's status, which CTest reads: skipped only when every test
// that ran was skipped, so that a skip never hides a failure or a test that
// ran.
#include <gtest/gtest.h>

#include <string>

#include "Commands.h"

namespace {

TEST(TestMain, EndsSkippedOnlyWhenEveryTestThatRanWasSkipped) {
    const struct {
        const char* filter;
        int status;
    } cases[] = {
        {"Probe.Skips", VELV_SKIPPED_STATUS},
        {"Probe.Skips:Probe.Passes", 0},
        {"Probe.Skips:Probe.Fails", 1},
        {"Probe.FailsThenSkips", 1},
        {"Probe.Passes", 0},
        {"NoSuchTest", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        CommandResult result =
            RunCommand(CommandLine(MAIN_PROBE, {std::string("--gtest_filter=") + c.filter}) + " 2>&1");
        EXPECT_EQ(result.status, c.status) << result.output;
    }
}

}  // namespace
