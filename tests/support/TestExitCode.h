// The test mains' exit status, as CTest reads it: 0 when every case that ran passed, 1 on any
// failure, and SkippedExitCode when none failed but a case was skipped (its peer, namespace or
// font missing), so that CTest shows the test as skipped rather than passed. Every test is
// registered with SKIP_RETURN_CODE SkippedExitCode. A failure always wins over a skip.
// Header-only.
#pragma once

#include <gtest/gtest.h>

namespace pravon::test {

inline constexpr int SkippedExitCode = 77;

inline int exitCodeOf(const ::testing::UnitTest &unit) {
    if (!unit.Passed())
        return 1;
    return unit.skipped_test_count() > 0 ? SkippedExitCode : 0;
}

} // namespace pravon::test
