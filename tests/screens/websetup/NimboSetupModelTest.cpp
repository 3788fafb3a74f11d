// The web-setup screen's errors without widgets: the connection alert's error for each answer
// of the listing and kind of device, and the errors the screen builds from a source error.
#include "screens/websetup/model/TVKNimboSetupModel.h"

#include <gtest/gtest.h>

using namespace pravon;

namespace {

KytoError connectionError(bool withAttempter, int *attempts) {
    KytoError error{
        Error::make(KytoError::Domain, KytoError::NoInternetConnectionCode, QStringLiteral("Offline")),
        {QStringLiteral("OK")},
        {}};
    if (withAttempter)
        error.recoveryAttempter = [attempts](int code) {
            *attempts = code;
            return true;
        };
    return error;
}

} // namespace

// Software available: the online setup can be skipped; not available: only an AirPrint device
// gets an own error (set up with the AirPrint driver), any other sees the plug-in's error.
TEST(NimboSetupModel, ConnectionAlertError) {
    struct Row {
        const char *name;
        bool software, airPrint;
        bool own;
        const char *suggestionEnd;
    };
    const std::vector<Row> rows = {
        {"software available", true, false, true, "Click Continue Offline to skip the online setup."},
        {"software available, AirPrint", true, true, true,
         "Click Continue Offline to skip the online setup."},
        {"no software, AirPrint", false, true, true,
         "Click Continue Offline to skip the online setup steps and setup your device with AirPrint driver."},
        {"no software, no AirPrint", false, false, false, ""},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.name);
        int attempted = 0;
        const KytoError source = connectionError(true, &attempted);
        const std::optional<KytoError> made =
            TVKNimboSetupModel::connectionAlertError(source, row.software, row.airPrint);
        ASSERT_EQ(made.has_value(), row.own);
        if (!made)
            continue;
        EXPECT_EQ(made->error.domain, "com.qz.kyto");
        EXPECT_EQ(made->error.code, 9);
        EXPECT_EQ(made->error.localizedDescription(), "Cannot establish connection for online setup.");
        const QString suggestion = made->error.userInfo.value(KytoError::RecoverySuggestionKey).toString();
        EXPECT_TRUE(
            suggestion.startsWith("Some of the device setup steps including QZ software installation require "
                                  "Internet connection. Make sure your computer is connected to the "
                                  "Internet, and then click Try Again. "));
        EXPECT_TRUE(suggestion.endsWith(QString::fromUtf8(row.suggestionEnd)));
        EXPECT_EQ(made->recoveryOptions, (QStringList{"Try Again", "Continue Offline", "Cancel"}));
        ASSERT_TRUE(made->error.underlyingError().has_value());
        EXPECT_EQ(*made->error.underlyingError(), source.error);
        // The source's attempter goes with it.
        ASSERT_TRUE(bool(made->recoveryAttempter));
        EXPECT_TRUE(made->recoveryAttempter(1000));
        EXPECT_EQ(attempted, 1000);
    }
}

// Only what is given goes into the error.
TEST(NimboSetupModel, MakeErrorWithSource) {
    const KytoError bare =
        TVKNimboSetupModel::makeErrorWithSource(std::nullopt, 4, QString(), QString(), {}, {});
    EXPECT_EQ(bare.error.domain, "com.qz.kyto");
    EXPECT_EQ(bare.error.code, 4);
    EXPECT_TRUE(bare.error.userInfo.isEmpty());
    EXPECT_FALSE(bool(bare.recoveryAttempter));
    const KytoError full = TVKNimboSetupModel::makeErrorWithSource(Error(QStringLiteral("x"), 1), 4, "d", "s",
                                                                   {"A"}, [](int) { return false; });
    EXPECT_EQ(full.error.localizedDescription(), "d");
    EXPECT_EQ(full.error.userInfo.value(KytoError::RecoverySuggestionKey).toString(), "s");
    EXPECT_EQ(full.error.underlyingError()->domain, "x");
    EXPECT_EQ(full.recoveryOptions, QStringList{"A"});
}
