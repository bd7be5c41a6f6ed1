// Tests of known outcomes, chosen by --gtest_filter, for the test main's
// statuses (TestMainTest.cpp).
#include <gtest/gtest.h>

namespace {

TEST(Probe, Skips) { GTEST_SKIP() << "skipped on purpose"; }

TEST(Probe, Passes) { SUCCEED(); }

TEST(Probe, Fails) { ADD_FAILURE() << "failed on purpose"; }

TEST(Probe, FailsThenSkips) {
    ADD_FAILURE() << "failed on purpose";
    GTEST_SKIP() << "skipped after a failure";
}

}  // namespace
