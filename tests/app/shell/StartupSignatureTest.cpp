// The start-up check of the program's own signature: this test program is signed by its build
// tree's development key, which the registered default trusts; with other trust anchors in the
// settings, or a changed program file, the window is never shown, a dialog and stderr say why,
// and the program ends when the dialog is closed.
#include "app/shell/TVKSetupStageManager.h"
#include "platform/foundation/KeyedArchiver.h"
#include "platform/foundation/UserDefaults.h"
#include "software/tools/TVKSignatureTrust.h"
#include "tests/app/shell/ShellFixture.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTemporaryDir>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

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

// Launches a delegate whose own signature is refused and checks what the user sees: no main
// window, a dialog and a line on stderr naming `reasonPart`; the program ends once the dialog is
// closed.
void expectRefusedStart(TVKAppDelegatePlus &delegate, const QString &reasonPart) {
    delegate.setQuitHandler([] {});
    int ends = 0;
    delegate.setEndProgramHandler([&] { ++ends; });
    // stderr into a file while the delegate starts.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString errors = dir.filePath(QStringLiteral("stderr"));
    std::fflush(stderr);
    const int savedStderr = ::dup(2);
    const int file = ::open(QFile::encodeName(errors).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(file, 0);
    ::dup2(file, 2);
    ::close(file);
    delegate.applicationDidFinishLaunching();
    const bool shown = waitFor([&] { return delegate.signatureFailureDialog() && delegate.signatureFailureDialog()->isVisible(); },
                               Deadline);
    std::fflush(stderr);
    ::dup2(savedStderr, 2);
    ::close(savedStderr);
    ASSERT_TRUE(shown);
    EXPECT_FALSE(delegate.mainWindow()->isVisible());
    EXPECT_EQ(ends, 0); // not before the user has read it
    EXPECT_TRUE(delegate.appSignatureInfo().isEmpty());

    QMessageBox *dialog = delegate.signatureFailureDialog();
    const QString name = TVKAppDelegate::localizedApplicationName();
    EXPECT_EQ(dialog->text(), name + QStringLiteral(" cannot start."));
    EXPECT_TRUE(dialog->informativeText().contains(reasonPart)) << dialog->informativeText().toStdString();
    QFile written(errors);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QString line = QString::fromUtf8(written.readAll());
    EXPECT_TRUE(line.startsWith(QStringLiteral("pravon: ") + name + QStringLiteral(" cannot start. "))) << line.toStdString();
    EXPECT_TRUE(line.contains(reasonPart)) << line.toStdString();

    dialog->button(QMessageBox::Ok)->click();
    EXPECT_TRUE(waitFor([&] { return ends > 0; }, Deadline));
    EXPECT_EQ(ends, 1);
    EXPECT_FALSE(delegate.mainWindow()->isVisible());
}

TEST(StartupSignature, ProgramEndsWhenItsSignatureIsNotTrusted) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    UserDefaults &defaults = UserDefaults::standard();
    defaults.setValue(TVKSignatureTrust::TrustAnchorsKey, QStringList{dir.filePath(QStringLiteral("no-anchor.pem"))});
    {
        TVKAppTerminationManager manager;
        TVKAppDelegatePlus delegate(&manager);
        expectRefusedStart(delegate, QStringLiteral("trust anchor"));
    }
    defaults.removeObject(TVKSignatureTrust::TrustAnchorsKey);
}

// A program file changed after signing (one byte added at its end, which leaves it runnable)
// is refused under the trust anchors that accept the unchanged one.
TEST(StartupSignature, ProgramEndsWhenItsFileWasChanged) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString own = QCoreApplication::applicationFilePath();
    const QString copy = dir.filePath(QFileInfo(own).fileName());
    ASSERT_TRUE(QFile::copy(own, copy));
    ASSERT_TRUE(QFile::copy(own + QStringLiteral(".sig"), copy + QStringLiteral(".sig")));
    {
        // Unchanged, the copy is accepted: the refusal below is the change's.
        TVKAppTerminationManager manager;
        TVKAppDelegatePlus delegate(&manager);
        delegate.setQuitHandler([] {});
        delegate.setOwnProgramPath(copy);
        delegate.applicationDidFinishLaunching();
        ASSERT_TRUE(waitFor([&] { return delegate.mainWindow()->isVisible() || delegate.signatureFailureDialog(); },
                            Deadline));
        EXPECT_FALSE(delegate.appSignatureInfo().isEmpty());
    }
    QFile file(copy);
    ASSERT_TRUE(file.open(QIODevice::Append));
    ASSERT_EQ(file.write("\0", 1), 1);
    file.close();
    TVKAppTerminationManager manager;
    TVKAppDelegatePlus delegate(&manager);
    delegate.setOwnProgramPath(copy);
    expectRefusedStart(delegate, QStringLiteral("does not match the file"));
}

// A saved setup stage is restored only once the signature is accepted. Refused, no screen is
// made or stacked (none appears, so none starts its work, the selection screen's discovery among
// it) and the saved stage is left unread; accepted, the same stage stacks its screens.
TEST(StartupSignature, ASavedStageIsRestoredOnlyOnceTheSignatureIsAccepted) {
    TVKSetupStageManager::registerArchivedClasses();
    const QByteArray stage =
        KeyedArchiver::archivedData(QVariant(QVariantMap{{TVKSetupStageManager::LicenseAcceptedKey, true}})).value();
    UserDefaults &defaults = UserDefaults::standard();
    for (const bool trusted : {false, true}) {
        SCOPED_TRACE(trusted ? "accepted" : "refused");
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString archive = QDir(folder.path()).filePath(QStringLiteral("B7"));
        QFile file(archive);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(stage);
        file.close();
        TVKAppTerminationManager manager;
        TVKAppDelegatePlus delegate(&manager);
        TVKSetupStageManager::Hooks hooks = TVKSetupStageManager::applicationHooks(&delegate);
        hooks.temporaryFolder = [&]() -> Result<QString> { return folder.path(); };
        hooks.arguments = [archive] { return QStringList{QStringLiteral("pravon"), TVKSetupStageManager::SessionDataPathPrefix + archive}; };
        delegate.setSetupStageManager(new TVKSetupStageManager(std::move(hooks)));
        if (!trusted) {
            defaults.setValue(TVKSignatureTrust::TrustAnchorsKey, QStringList{folder.filePath(QStringLiteral("no-anchor.pem"))});
            expectRefusedStart(delegate, QStringLiteral("trust anchor"));
            defaults.removeObject(TVKSignatureTrust::TrustAnchorsKey);
            EXPECT_TRUE(delegate.rootController()->childControllers().empty());
            EXPECT_EQ(delegate.rootController()->topController(), nullptr);
            EXPECT_TRUE(QFile::exists(archive));
        } else {
            delegate.setQuitHandler([] {});
            delegate.applicationDidFinishLaunching();
            ASSERT_TRUE(waitFor([&] { return delegate.mainWindow()->isVisible() || delegate.signatureFailureDialog(); },
                                Deadline));
            ASSERT_TRUE(delegate.mainWindow()->isVisible());
            std::vector<std::string> names;
            for (const auto &entry : delegate.rootController()->childControllers())
                names.push_back(QString::fromLatin1(entry.screen->metaObject()->className()).section(QStringLiteral("::"), -1).toStdString());
            EXPECT_EQ(names, (std::vector<std::string>{"TVKSmartSetupViewControllerPlus", "TVKPreparePrinterControllerPlus",
                                                       "TVKSelectPrinterViewControllerPlus"}));
            EXPECT_FALSE(QFile::exists(archive));
        }
    }
}

} // namespace
