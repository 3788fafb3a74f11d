// The scanner library's backend and session when the library the loader finds lacks functions
// (an incomplete libsane.so.1 first in LD_LIBRARY_PATH, see IncompleteSaneLibrary.cpp): every
// listing and every open fails with the scanner domain's error that names the library beneath,
// again on every later try, and a session that never opened cancels and closes harmlessly.
#include "platform/foundation/SharedLibrary.h"
#include "platform/scan/SaneLibrary.h"
#include "platform/scan/SaneScannerBackend.h"
#include "platform/scan/SaneScannerSessionDriver.h"
#include "tests/support/StandInLibrary.h"

#include <gtest/gtest.h>

#include <functional>

namespace pravon::test {

namespace {

struct LoadFailureCase {
    const char *what;
    std::function<std::optional<Error>()> attempt;
};

} // namespace

TEST(SaneLibraryMissing, ListingsAndOpensFailWithTheLoadersErrorBeneath) {
    ASSERT_TRUE(loaderFindsTheStandIn(SaneLibrary::kSoname))
        << "the loader finds the system's scanner library, not the incomplete one";
    const auto backend = SaneScannerBackend::make();
    const auto session = SaneScannerSessionDriver::make();
    const LoadFailureCase cases[] = {
        {"listing",
         [&]() -> std::optional<Error> {
             const auto listed = backend->devices();
             return listed.ok() ? std::nullopt : std::optional(listed.error());
         }},
        {"open",
         [&]() -> std::optional<Error> {
             const Status opened = session->open(QStringLiteral("test:0"));
             return opened.ok() ? std::nullopt : std::optional(opened.error());
         }},
    };
    for (int attempt = 1; attempt <= 2; ++attempt) {
        for (const LoadFailureCase &c : cases) {
            SCOPED_TRACE(testing::Message() << c.what << ", attempt " << attempt);
            const std::optional<Error> failed = c.attempt();
            ASSERT_TRUE(failed.has_value());
            EXPECT_EQ(failed->domain, ScannerErrorDomain);
            EXPECT_EQ(failed->code, ScannerStatus::LibraryUnavailable);
            const std::optional<Error> beneath = failed->underlyingError();
            ASSERT_TRUE(beneath.has_value());
            EXPECT_EQ(beneath->domain, SharedLibrary::errorDomain());
            EXPECT_EQ(beneath->code, SharedLibrary::SymbolNotFound);
            EXPECT_TRUE(beneath->localizedDescription().contains(QLatin1String(SaneLibrary::kSoname)))
                << beneath->localizedDescription().toStdString();
        }
    }
    session->cancel();
    session->close();
    EXPECT_TRUE(session->units().empty());
}

} // namespace pravon::test
