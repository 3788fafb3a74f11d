// The test mains' exit status, as CTest reads it: 0 when every case that ran passed, 1 on any
// failure, and SkippedExitCode when none failed but a case was skipped (its peer, namespace or
// font missing), so that CTest shows the test as skipped rather than passed. Every test is
// registered with SKIP_RETURN_CODE SkippedExitCode. A failure always wins over a skip.
// Header-only.
#pragma once

#include <cstdio>
#include <gtest/gtest.h>

namespace pravon::test {

inline constexpr int SkippedExitCode = 77;

inline int exitCodeOf(const ::testing::UnitTest &unit) {
    if (!unit.Passed())
        return 1;
    return unit.skipped_test_count() > 0 ? SkippedExitCode : 0;
}

// gtest skips every case of a suite whose set-up failed (SetUpTestSuite, or a global
// environment's SetUp) and prints each as "[  SKIPPED ]"; CTest takes that line for a skip
// whatever the exit status (the per-case tests carry the pattern), so the failure showed as a
// skip. This printer stands in for gtest's own and names such cases "[  NOT RUN ]" (the
// set-up's failure is printed above them, and the program ends with 1); every other line is
// gtest's. installSetUpFailurePrinter() puts it in place of the default printer.
class SetUpFailurePrinter : public ::testing::TestEventListener {
public:
    explicit SetUpFailurePrinter(::testing::TestEventListener *gtestPrinter) : printer_(gtestPrinter) {}
    ~SetUpFailurePrinter() override { delete printer_; }

    void OnTestProgramStart(const ::testing::UnitTest &unit) override { printer_->OnTestProgramStart(unit); }
    void OnTestIterationStart(const ::testing::UnitTest &unit, int iteration) override {
        anySetUpFailed_ = false;
        printer_->OnTestIterationStart(unit, iteration);
    }
    void OnEnvironmentsSetUpStart(const ::testing::UnitTest &unit) override { printer_->OnEnvironmentsSetUpStart(unit); }
    void OnEnvironmentsSetUpEnd(const ::testing::UnitTest &unit) override { printer_->OnEnvironmentsSetUpEnd(unit); }
    void OnTestSuiteStart(const ::testing::TestSuite &suite) override { printer_->OnTestSuiteStart(suite); }
#ifndef GTEST_REMOVE_LEGACY_TEST_CASEAPI_
    // gtest's printer prints a suite's header and footer under these older names.
    void OnTestCaseStart(const ::testing::TestCase &suite) override { printer_->OnTestCaseStart(suite); }
    void OnTestCaseEnd(const ::testing::TestCase &suite) override { printer_->OnTestCaseEnd(suite); }
#endif
    void OnTestStart(const ::testing::TestInfo &info) override { printer_->OnTestStart(info); }
    void OnTestDisabled(const ::testing::TestInfo &info) override { printer_->OnTestDisabled(info); }
    void OnTestPartResult(const ::testing::TestPartResult &result) override { printer_->OnTestPartResult(result); }
    void OnTestEnd(const ::testing::TestInfo &info) override {
        if (skippedForAFailedSetUp(info)) {
            std::printf("[  NOT RUN ] %s.%s (the set-up of its suite failed)\n", info.test_suite_name(), info.name());
            std::fflush(stdout);
            return;
        }
        printer_->OnTestEnd(info);
    }
    void OnTestSuiteEnd(const ::testing::TestSuite &suite) override { printer_->OnTestSuiteEnd(suite); }
    void OnEnvironmentsTearDownStart(const ::testing::UnitTest &unit) override {
        printer_->OnEnvironmentsTearDownStart(unit);
    }
    void OnEnvironmentsTearDownEnd(const ::testing::UnitTest &unit) override { printer_->OnEnvironmentsTearDownEnd(unit); }
    void OnTestIterationEnd(const ::testing::UnitTest &unit, int iteration) override {
        if (!anySetUpFailed_) {
            printer_->OnTestIterationEnd(unit, iteration);
            return;
        }
        // gtest's summary would list the cases of the failed set-up as skipped.
        std::printf("[==========] %d tests from %d test suites ran.\n", unit.test_to_run_count(),
                    unit.test_suite_to_run_count());
        std::printf("[  PASSED  ] %d tests.\n", unit.successful_test_count());
        for (int i = 0; i < unit.total_test_suite_count(); ++i) {
            const ::testing::TestSuite &suite = *unit.GetTestSuite(i);
            if (suite.ad_hoc_test_result().Failed())
                std::printf("[  FAILED  ] %s: SetUpTestSuite or TearDownTestSuite\n", suite.name());
            for (int j = 0; j < suite.total_test_count(); ++j)
                if (suite.GetTestInfo(j)->result()->Failed())
                    std::printf("[  FAILED  ] %s.%s\n", suite.name(), suite.GetTestInfo(j)->name());
        }
        if (unit.ad_hoc_test_result().Failed())
            std::printf("[  FAILED  ] the set-up or tear-down of the test environment\n");
        std::fflush(stdout);
    }
    void OnTestProgramEnd(const ::testing::UnitTest &unit) override { printer_->OnTestProgramEnd(unit); }

private:
    // The case was skipped by gtest because its suite's or the program's set-up failed: it holds
    // one result, the skip gtest records then (no message, at the case's own line), and a set-up
    // has failed. A case that skipped by itself (GTEST_SKIP in its body or fixture) does not.
    bool skippedForAFailedSetUp(const ::testing::TestInfo &info) {
        const ::testing::TestResult &result = *info.result();
        if (!result.Skipped() || result.total_part_count() != 1)
            return false;
        const ::testing::TestPartResult &part = result.GetTestPartResult(0);
        if (!part.skipped() || part.message()[0] != '\0' || part.line_number() != info.line())
            return false;
        const ::testing::UnitTest &unit = *::testing::UnitTest::GetInstance();
        const ::testing::TestSuite *suite = unit.current_test_suite();
        const bool failed = unit.ad_hoc_test_result().Failed() || (suite && suite->ad_hoc_test_result().Failed());
        anySetUpFailed_ = anySetUpFailed_ || failed;
        return failed;
    }

    ::testing::TestEventListener *printer_;
    bool anySetUpFailed_ = false;
};

inline void installSetUpFailurePrinter() {
    ::testing::TestEventListeners &listeners = ::testing::UnitTest::GetInstance()->listeners();
    if (::testing::TestEventListener *gtestPrinter = listeners.default_result_printer()) {
        listeners.Release(gtestPrinter);
        listeners.Append(new SetUpFailurePrinter(gtestPrinter));
    }
}

} // namespace pravon::test
