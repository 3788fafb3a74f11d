// The start-up check of the program's own signature: this test program is signed by its build
// tree's development key, which the registered default trusts; with other trust anchors in the
// settings the program ends.
#include "platform/foundation/UserDefaults.h"
#include "software/tools/TVKSignatureTrust.h"
#include "tests/app/shell/ShellFixture.h"

#include <QTemporaryDir>

using namespace pravon;
using namespace pravon::test;

namespace {

constexpr int Deadline = 60000;

TEST(StartupSignature, OwnSignatureGivesTheSigningOrigin) {
    LaunchedShell shell;
    int ends = 0;
    shell.delegate->setEndProgramHandler([&] { ++ends; });
    ASSERT_TRUE(waitFor([&] { return !shell.delegate->appSignatureInfo().isEmpty() || ends > 0; }, Deadline));
    EXPECT_EQ(ends, 0);
    EXPECT_EQ(shell.delegate->appSignatureInfo().value(QStringLiteral("assessment:originator")).toString(),
              QStringLiteral("Pravon development build"));
    EXPECT_EQ(shell.delegate->signatureChecker(), nullptr);
}

TEST(StartupSignature, ProgramEndsWhenItsSignatureIsNotTrusted) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    UserDefaults &defaults = UserDefaults::standard();
    defaults.setValue(TVKSignatureTrust::TrustAnchorsKey, QStringList{dir.filePath(QStringLiteral("no-anchor.pem"))});
    TVKAppTerminationManager manager;
    TVKAppDelegatePlus delegate(&manager);
    delegate.setQuitHandler([] {});
    int ends = 0;
    delegate.setEndProgramHandler([&] { ++ends; });
    delegate.applicationDidFinishLaunching();
    const bool ended = waitFor([&] { return ends > 0; }, Deadline);
    defaults.removeObject(TVKSignatureTrust::TrustAnchorsKey);
    ASSERT_TRUE(ended);
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(delegate.appSignatureInfo().isEmpty());
}

} // namespace
