// A test program for the check of the test mains' reports (set-up-failure-test): a suite whose
// set-up fails, a case that skips and a case that passes, with the project's test main.
#include <gtest/gtest.h>

namespace {

class FailingSetUp : public ::testing::Test {
protected:
    static void SetUpTestSuite() { FAIL() << "the suite's set-up fails on purpose"; }
};

TEST_F(FailingSetUp, NeverRuns) { ADD_FAILURE() << "a case of a suite whose set-up failed ran"; }

TEST(Probe, Skips) { GTEST_SKIP() << "skipped on purpose"; }

TEST(Probe, Passes) { SUCCEED(); }

} // namespace
