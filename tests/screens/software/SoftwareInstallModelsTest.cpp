// The download-and-install road's rules without widgets: the disk space an installation needs,
// the selection list's ticks, a progress row's values by installer state (and its stall text),
// and the failure alert's texts by error code.
#include "base/core/TVKNumberFormattingAdditions.h"
#include "platform/power/SimulatedIdleSleepInhibitor.h"
#include "screens/software/model/TVKDownloadAndInstallSoftwareModel.h"
#include "screens/software/model/TVKInstallSoftwareScreenPackageRepresentation.h"
#include "screens/software/model/TVKPackageInstallationRepresenation.h"
#include "screens/software/model/TVKSoftwareInstallationModel.h"
#include "tests/screens/software/ProgramInstallationParts.h"
#include "screens/software/model/TVKSoftwareSelectionListModel.h"
#include "software/installer/TVKInstallationPackageRunner.h"
#include "tests/screens/software/TestComponent.h"
#include "tests/support/EventLoopWait.h"
#include "tests/support/RecordingProgramLogger.h"

#include <QSignalSpy>
#include <cerrno>
#include <gtest/gtest.h>
#include <limits>

namespace pravon::test {

namespace {

// Goes through the program's own size formatter, so the expected row texts below follow its units
// and rounding instead of repeating them as literals.
QString sizeText(quint64 bytes) {
    return TVKNumberFormattingAdditions::com_qz_tarvik_humanReadableFileSizeStringValue(
        QVariant::fromValue<quint64>(bytes));
}

} // namespace

// The need is worked out per package in list order. A package's footprint is its size divided by
// 0.4, rounded up, then times 1.1, rounded up. Its step needs the footprints of the packages
// before it, its own footprint and its own size, and the largest step counts. For 500,000 bytes
// that is 1,250,000, then 1,375,000, plus 500,000, which gives 1,875,000.
TEST(SoftwareInstallationSpace, NeedOfTheLargestStepRoundedPastTheNextMultiple) {
    constexpr quint64 Largest = std::numeric_limits<quint64>::max();
    struct Case {
        const char *name;
        // Package sizes in installation order. The order matters, because each footprint stays on
        // the disk while the later packages are installed.
        QList<quint64> sizes;
        // Zero leaves the need unrounded. Any other step lifts it to the next multiple above it,
        // so a need already on a multiple moves up by a whole step and a need of zero becomes one
        // step.
        quint64 step;
        quint64 expected;
    };
    // With 10,000,000 and 20,000,000 bytes the footprints are 27,500,000 and 55,000,000. The first
    // step needs 37,500,000 and the second 27,500,000 + 55,000,000 + 20,000,000 = 102,500,000.
    // With 40,000,000 and 24,000,000 the second step is 110,000,000 + 66,000,000 + 24,000,000,
    // exactly 200,000,000, which rounds on to 300,000,000. With 20,000,000 and 1 the first step
    // wins: 75,000,000 against 55,000,005. Three bytes give 7.5, so 8, then 8.8, so 9, plus the 3.
    const std::vector<Case> cases = {
        {"small package: ceil(ceil(s / 0.4) x 1.1) + s", {500000}, 0, 1875000},
        {"small package rounded to the step", {500000}, 100000000, 100000000},
        {"large packages: the second step holds the first footprint", {10000000, 20000000}, 0, 102500000},
        {"large packages rounded", {10000000, 20000000}, 100000000, 200000000},
        {"a need of exactly 200,000,000 gains a full step", {40000000, 24000000}, 100000000, 300000000},
        {"a fraction of a byte rounds up", {3}, 0, 3 + 9},
        {"nothing to install is one step", {}, 100000000, 100000000},
        {"the first step may be the largest", {20000000, 1}, 0, 75000000},
        {"a footprint past the largest count saturates", {Largest / 50}, 100000000, Largest},
        {"footprints that add up past the largest count saturate", QList<quint64>(40, Largest / 100), 0,
         Largest},
        {"a need that the step carries past the largest count saturates", QList<quint64>(25, Largest / 100),
         Largest / 10 * 6, Largest},
    };
    // Unsigned sums would wrap to a small number and let a hopeless installation begin, so the sum
    // and the rounding must stop at the largest count. Forty footprints of 2.75 percent of that
    // count reach 110 percent. Twenty-five reach about 69 percent with room to spare, but the next
    // multiple of a 60 percent step lies at 120 percent.
    for (const Case &c : cases)
        EXPECT_EQ(
            TVKSoftwareInstallationModel::numberOfBytesRequiredToInstallSoftwareComponents(c.sizes, c.step),
            c.expected)
            << c.name;
}

namespace {

// A probe that ignores the path and answers with a set value, so the result depends on neither the
// machine's disk nor an existing folder. An empty value stands for free space that could not be
// read.
struct FixedFreeSpace : IFreeSpaceProbe {
    std::optional<quint64> free;
    std::optional<quint64> freeSpaceAtPath(const QString &) const override { return free; }
};

} // namespace

// The free space must be strictly greater than the rounded need: 100,000,001 passes and
// 100,000,000 does not. When the free space cannot be read the check passes, so a failing probe
// does not block an installation.
TEST(SoftwareInstallationSpace, FreeSpaceCheckAgainstTheRoundedNeed) {
    struct Case {
        const char *name;
        std::optional<quint64> free;
        bool enough;
        // Cases that leave this out use the small package, whose need of 1,875,000 bytes rounds to
        // one step of 100,000,000. The last case takes half of the largest count: dividing by 0.4
        // already carries it to 1.25 times that count, so the need saturates and even the largest
        // possible free space is not more than it.
        quint64 size = 500000;
    };
    // One package of 500,000 bytes needs 100,000,000 once rounded.
    const std::vector<Case> cases = {
        {"more than the need", 100000001, true},
        {"exactly the need fails", 100000000, false},
        {"unreadable free space passes", std::nullopt, true},
        {"a need past the largest count fits on no disk", std::numeric_limits<quint64>::max(), false,
         std::numeric_limits<quint64>::max() / 2},
    };
    for (const Case &c : cases) {
        auto probe = std::make_shared<FixedFreeSpace>();
        probe->free = c.free;
        TVKSoftwareInstallationDependencies dependencies;
        dependencies.freeSpace = probe;
        // The folder need not exist, because the fixed probe never looks at the path.
        dependencies.workingFolder = QStringLiteral("/work/folder");
        TVKSoftwareInstallationModel model(
            {component(TVKSolutionType::EssentialRequired, TVKComponentState::NotInstalled, c.size)}, {},
            false, test::withProgramDefaults(dependencies));
        Error error;
        EXPECT_EQ(model.targetVolumeHasRequiredSpaceToInstallComponents(&error), c.enough) << c.name;
        // The error is compared only after a failed check. Code 11 matters to the user: the alert
        // for it, tested at the end, shows the error's own description instead of a fixed
        // sentence.
        if (!c.enough) {
            EXPECT_EQ(error.domain, "com.qz.software_installation") << c.name;
            EXPECT_EQ(error.code, 11) << c.name;
        }
    }
}

// The real probe on a folder that does not exist: the check passes, and the warning names the
// error code (ENOENT).
TEST(SoftwareInstallationSpace, AnUnreadableDiskIsLoggedWithItsErrorCode) {
    // The recording logger has to be in place before the check runs, or the warning would not be
    // caught.
    ScopedProgramLogger log;
    TVKSoftwareInstallationDependencies dependencies;
    // No probe is set here, unlike in the tests around it, so the check asks the file system about
    // this path.
    dependencies.workingFolder = QStringLiteral("/nonexistent/pravon/folder");
    TVKSoftwareInstallationModel model(
        {component(TVKSolutionType::EssentialRequired, TVKComponentState::NotInstalled, 500000)}, {}, false,
        test::withProgramDefaults(dependencies));
    // A caller that does not want the error may pass null. The check has to cope with that even on
    // the path where reading the disk fails.
    EXPECT_TRUE(model.targetVolumeHasRequiredSpaceToInstallComponents(nullptr));
    // Exactly one entry at level 4 is expected, so the check must not repeat the warning.
    EXPECT_EQ(log->count(4, QStringLiteral("Unable to retrieve free space for system disk. %1").arg(ENOENT)),
              1);
    // The folder's path must not turn up at the same level; the warning speaks of the system disk
    // and the error code only.
    EXPECT_EQ(log->count(4, dependencies.workingFolder), 0);
}

// The space check belongs to the preparation: its failure comes back through the completion, with
// an error and without a start block, so the caller has nothing to start the installation with.
TEST(SoftwareInstallationPreparation, NotEnoughSpaceFailsBeforePakrunStarts) {
    auto probe = std::make_shared<FixedFreeSpace>();
    // One byte needs 5 bytes unrounded: 2.5 becomes 3, 3.3 becomes 4, plus the 1. That would fit
    // into 1000, so it is the rounding up to a full step that makes this preparation fail.
    probe->free = 1000;
    int runnersMade = 0;
    TVKSoftwareInstallationDependencies dependencies;
    dependencies.freeSpace = probe;
    // The factory receives the parent for the runner and hands it on to the constructor, so the
    // runner belongs to that object and the test does not delete it.
    dependencies.makePackageRunner = [&](QObject *parent) {
        ++runnersMade;
        return new TVKInstallationPackageRunner({}, parent);
    };
    TVKSoftwareInstallationModel model(
        {component(TVKSolutionType::EssentialRequired, TVKComponentState::NotInstalled, 1)}, {}, false,
        test::withProgramDefaults(dependencies));
    std::optional<Error> reported;
    // Starts as true so that the false expected below can only come from the completion having run
    // with an empty start block.
    bool gotStart = true;
    model.prepareForInstallationWithCompletion(
        [&](TVKSoftwareInstallationModel::StartBlock start, const std::optional<Error> &e) {
            reported = e;
            gotStart = bool(start);
        });
    // The completion has already run when the call returns: no event loop is turned in between, so
    // a failure for lack of space is reported synchronously.
    ASSERT_TRUE(reported);
    EXPECT_EQ(reported->code, 11);
    EXPECT_FALSE(gotStart);
    // A runner object does exist after the failure. What must not have happened is its start.
    ASSERT_NE(model.packageRunner(), nullptr);
    EXPECT_FALSE(model.packageRunner()->isRunning()) << "Pakrun was never started";
}

namespace {

// Keeps what the model reports at the end of a run. The error stays empty until a failure arrives,
// so a test can tell a missing report from a wrong one.
struct RecordingInstallationDelegate : TVKSoftwareInstallationViewControllerDelegate {
    int finished = 0;
    std::optional<Error> error;
    void installationControllerDidFinishInstallation(TVKSoftwareInstallationModel &) override { ++finished; }
    void installationControllerDidFailToInstallWithError(TVKSoftwareInstallationModel &,
                                                         const Error &e) override {
        error = e;
    }
};

} // namespace

// Starting is called without the preparation that would have brought Pakrun up. The model has to
// end the run at once with code 5, because no later event from Pakrun could ever end it.
TEST(SoftwareInstallationRun, AStartWithoutARunningPakrunIsReportedNotLeftWaiting) {
    // The test keeps its own reference to the inhibitor so that it can count the holds after the
    // run.
    auto inhibitor = std::make_shared<SimulatedIdleSleepInhibitor>();
    TVKSoftwareInstallationDependencies dependencies;
    dependencies.inhibitor = inhibitor;
    TVKSoftwareInstallationModel model(
        {component(TVKSolutionType::EssentialRequired, TVKComponentState::NotInstalled, 1)}, {}, false,
        test::withProgramDefaults(dependencies));
    RecordingInstallationDelegate delegate;
    model.setDelegate(&delegate);
    model.startInstalling();
    // Asserted directly after the start, without waiting, so the failure has to reach the delegate
    // within the call.
    ASSERT_TRUE(delegate.error);
    EXPECT_EQ(delegate.error->domain, "com.qz.software_installation");
    EXPECT_EQ(delegate.error->code, 5);
    EXPECT_EQ(model.state(), TVKSoftwareInstallationModel::Failed);
    EXPECT_EQ(model.installers().at(0)->fileDownload(), nullptr) << "nothing was downloaded";
    EXPECT_TRUE(model.installers().at(0)->downloadedPackageURL().isEmpty());
    EXPECT_EQ(model.installers().at(0)->state(), TVKSoftwareComponentInstaller::Failed)
        << "its row says it was not installed";
    // A failed start must not leave a hold behind, or the computer would be kept from going to
    // idle sleep although nothing is being installed.
    EXPECT_EQ(inhibitor->holdsHeld(), 0);
}

// A required package that is missing or outdated is ticked and its box is locked. Once it is up to
// date, or its state is undetermined, it is unticked and free. Of the optional ones, the outdated
// recommended package starts ticked but can be unticked, and the extra tier packages start
// unticked.
TEST(SoftwareSelection, PreSelectionAndEnabledByRoleAndState) {
    using S = TVKComponentState;
    using T = TVKSolutionType;
    struct Case {
        const char *name;
        T type;
        S state;
        quint64 size;
        bool selected;
        bool enabled;
        QString status;
        // A size of zero means unknown and is left out, so the line holds the role alone. A known
        // size goes in front of the role with one space between them.
        QString sizeInfo;
    };
    const std::vector<Case> cases = {
        {"required, not installed", T::EssentialRequired, S::NotInstalled, 0, true, false,
         "Status: Not Installed", "Required"},
        {"required, outdated", T::EssentialRequired, S::Outdated, 0, true, false, "Status: Update available",
         "Required"},
        {"required, up to date", T::EssentialRequired, S::UpToDate, 0, false, true, "Status: Up to date",
         "Required"},
        {"required, undetermined", T::EssentialRequired, S::Undetermined, 0, false, true,
         "Status: ", "Required"},
        {"essential-optional, outdated", T::EssentialOptional, S::Outdated, 0, true, true,
         "Status: Update available", "Recommended"},
        {"extra tier, not installed", T::ExtraTier, S::NotInstalled, 0, false, true, "Status: Not Installed",
         "Recommended"},
        {"a known size leads the size line", T::ExtraTier, S::UpToDate, 2500000, false, true,
         "Status: Up to date", sizeText(2500000) + " Recommended"},
    };
    for (const Case &c : cases) {
        const auto row = TVKInstallSoftwareScreenPackageRepresentation::representationForSoftwareComponent(
            component(c.type, c.state, c.size));
        EXPECT_EQ(row->isSelected(), c.selected) << c.name;
        EXPECT_EQ(row->isSelectionEnabled(), c.enabled) << c.name;
        EXPECT_EQ(row->installationInfo(), c.status) << c.name;
        EXPECT_EQ(row->sizeInfo(), c.sizeInfo) << c.name;
        // The row's component text is the version line followed by the size line, so it changes
        // whenever the size line does.
        EXPECT_EQ(row->componentInfo(), "Version: 1.0\n" + c.sizeInfo) << c.name;
    }
    // A null component gives a null row instead of a row without content.
    EXPECT_EQ(TVKInstallSoftwareScreenPackageRepresentation::representationForSoftwareComponent(nullptr),
              nullptr);
}

// Ticks are changed the way a view does it, through setData with the check state role. The
// selected components are then read back in row order.
TEST(SoftwareSelection, TicksThroughTheCheckStateAndTheSelectedAnswers) {
    TVKSoftwareSelectionListModel list(
        [](TVKSoftwareComponentRef c) -> ITVKPackageSelectionRepresentationRef {
            return TVKInstallSoftwareScreenPackageRepresentation::representationForSoftwareComponent(
                std::move(c));
        });
    const auto locked = component(TVKSolutionType::EssentialRequired, TVKComponentState::NotInstalled);
    const auto optional = component(TVKSolutionType::EssentialOptional, TVKComponentState::Outdated);
    const auto extra = component(TVKSolutionType::ExtraTier, TVKComponentState::NotInstalled);
    // The rows keep the given order: the extra package is row 0 and the optional one row 1. The
    // indexes used below rely on that.
    list.setComponents({extra, optional});
    ASSERT_EQ(list.rowCount(), 2);
    EXPECT_EQ(list.selectedComponents(), (QList<TVKSoftwareComponentRef>{optional}));

    // Connected after the rows are filled, so only changes made by ticking are counted.
    QSignalSpy changes(&list, &TVKSoftwareSelectionListModel::selectedChanged);
    EXPECT_TRUE(list.setData(list.index(1), Qt::Unchecked, Qt::CheckStateRole));
    EXPECT_FALSE(list.isSelected()) << "the last ticked row was unticked";
    EXPECT_TRUE(list.selectedComponents().isEmpty());
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(list.setData(list.index(0), Qt::Checked, Qt::CheckStateRole));
    EXPECT_EQ(list.selectedComponents(), (QList<TVKSoftwareComponentRef>{extra}));
    EXPECT_EQ(list.data(list.index(0), Qt::CheckStateRole).toInt(), Qt::Checked);

    // Filling the list again builds new rows from the components. The extra package was ticked
    // just before, yet only the locked one is selected afterwards, so ticks do not survive a
    // refill.
    list.setComponents({locked, extra});
    // Only the check box is locked: the row stays enabled and checkable.
    EXPECT_TRUE(list.flags(list.index(0)).testFlag(Qt::ItemIsEnabled));
    EXPECT_TRUE(list.flags(list.index(0)).testFlag(Qt::ItemIsUserCheckable));
    // The lock is enforced here and not by the flags: setData refuses the change and returns
    // false, and the row keeps its tick.
    EXPECT_FALSE(list.setData(list.index(0), Qt::Unchecked, Qt::CheckStateRole))
        << "a required missing package stays ticked";
    EXPECT_EQ(list.data(list.index(0), Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(list.selectedComponents(), (QList<TVKSoftwareComponentRef>{locked}));
}

// Without a function to build rows the list has nothing to show for a component. It stays empty
// and logs one entry at level 3 instead of calling an empty function.
TEST(SoftwareSelection, WithoutACreationBlockTheRowsStayAndTheFailureIsLogged) {
    ScopedProgramLogger log;
    TVKSoftwareSelectionListModel list(nullptr);
    list.setComponents({component(TVKSolutionType::EssentialRequired, TVKComponentState::NotInstalled)});
    EXPECT_EQ(list.rowCount(), 0);
    EXPECT_EQ(log->count(3, QStringLiteral("Failed to create representation object for software component.")),
              1);
}

// A row's look is computed by a function of plain values, so each state can be checked without an
// installer or a runner. The bar follows the download in states 2 and 3 and the installation in
// states 5 to 7.
TEST(InstallationRow, ValuesByInstallerState) {
    struct Case {
        const char *name;
        unsigned state;
        // The progress of a download is bytes divided by total, 500,000 of 1,000,000 giving 0.5,
        // and it is capped at 1 when more arrives than was announced. A total of zero means an
        // unknown length: the bar turns indeterminate and the text still shows the bytes.
        quint64 bytes, total;
        // A fraction from 0 to 1, shown as a percentage with one decimal: 0.425 becomes 42.5%.
        double installation;
        // Tells whether the package is to be installed after its download. If not, state 3 is
        // already the successful end: the bar disappears and the row counts as installed. A
        // failure of such a row has no status text.
        bool required;
        // Set when an installation has stalled. It replaces the percentage text only; the bar
        // keeps its last value.
        bool delay;
        double progress;
        bool visible, indeterminate, installed;
        // The label sits at 0 in the downloaded state and at -20 in the other states.
        double labelPosition;
        QString status;
    };
    const std::vector<Case> cases = {
        {"idle", 0, 0, 0, 0, true, false, 0, true, false, false, -20, ""},
        {"connecting", 1, 0, 1000, 0, true, false, 0, true, true, false, -20, "Connecting..."},
        {"downloading without a length", 2, 1500, 0, 0, true, false, 0, true, true, false, -20,
         "Downloading... " + sizeText(1500)},
        {"downloading half", 2, 500000, 1000000, 0, true, false, 0.5, true, false, false, -20,
         "Downloading... " + sizeText(500000)},
        {"more received than announced", 2, 2000, 1000, 0, true, false, 1, true, false, false, -20,
         "Downloading... " + sizeText(2000)},
        {"downloaded, to be installed", 3, 1000, 1000, 0, true, false, 1, true, false, false, 0,
         "Downloaded"},
        {"downloaded, download only", 3, 1000, 1000, 0, false, false, 1, false, false, true, 0, "Downloaded"},
        {"waiting", 4, 1000, 1000, 0, true, false, 0, true, false, false, -20, "Waiting..."},
        {"installing", 5, 1000, 1000, 0.425, true, false, 0.425, true, false, false, -20,
         "Installing... 42.5%"},
        {"installing, stalled", 5, 1000, 1000, 0.425, true, true, 0.425, true, false, false, -20,
         QStringLiteral("System activity in progress, please wait\u2026.")},
        {"installed", 6, 1000, 1000, 1, true, false, 1, false, false, true, -20, ""},
        {"failed or left by a failed run", 7, 1000, 1000, 0.3, true, false, 0.3, false, false, false, -20,
         "Not Installed"},
        {"failed, download only", 7, 1000, 0, 0, false, false, 0, false, false, false, -20, ""},
    };
    for (const Case &c : cases) {
        const TVKPackageInstallationValues v = TVKPackageInstallationValues::valuesFor(
            c.state, c.bytes, c.total, c.installation, c.required, c.delay);
        EXPECT_DOUBLE_EQ(v.progress, c.progress) << c.name;
        EXPECT_EQ(v.progressVisible, c.visible) << c.name;
        EXPECT_EQ(v.progressIndeterminate, c.indeterminate) << c.name;
        EXPECT_EQ(v.installedSuccessfully, c.installed) << c.name;
        EXPECT_EQ(v.statusLabelPosition, c.labelPosition) << c.name;
        EXPECT_EQ(v.statusTitle, c.status) << c.name;
    }
}

// The runner is never started. Its reports are handed to the installer by hand, and the row has to
// follow them through the installer alone.
TEST(InstallationRow, AnInstallationWithoutProgressForTheStallTimeShowsTheBusyTextUntilTheNextReport) {
    auto cached = std::make_shared<TestComponent>();
    const auto installer = TVKSoftwareComponentInstaller::installerForComponent(cached);
    TVKInstallationPackageRunner runner({});
    TVKPackageInstallationRepresenation row(installer);
    EXPECT_EQ(row.installationStallTimeout(), std::chrono::seconds(30));
    // Shortened before the installation starts so that the test does not have to sit through the
    // default of 30 seconds.
    row.setInstallationStallTimeout(std::chrono::milliseconds(300));
    installer->markInstallationPending();
    installer->installationPackageRunnerDidStart(runner);
    // The runner reports percent while the row's values work with a fraction, so 42.5 here is the
    // 0.425 of the table above.
    installer->installationPackageRunnerDidReportProgress(runner, 42.5f);
    EXPECT_EQ(row.statusTitle(), "Installing... 42.5%");
    const QString busy = QStringLiteral("System activity in progress, please wait\u2026.");
    QSignalSpy statusChanges(&row, &TVKPackageInstallationRepresenation::statusTitleChanged);
    // The stall is noticed by time passing and not by a report, so the event loop has to turn. The
    // 30 seconds are only the limit for a slow machine; the text is due after 300 milliseconds.
    ASSERT_TRUE(waitFor([&] { return row.statusTitle() == busy; }, 30000));
    EXPECT_GE(statusChanges.count(), 1) << "observers hear of the stall";
    installer->installationPackageRunnerDidReportProgress(runner, 50.0f);
    EXPECT_EQ(row.statusTitle(), "Installing... 50.0%") << "the next report ends the busy text";
    installer->installationPackageRunnerDidFinish(runner);
    EXPECT_TRUE(row.isInstalledSuccessfully());
    EXPECT_EQ(row.statusTitle(), "");
}

// A run that ended at another package's failure leaves every package it did not install: an
// installed one keeps its check mark; one waiting for its turn, one installing and one never
// downloaded end failed, and their rows say "Not Installed" without a progress bar.
TEST(InstallationRow, PackagesAFailedRunLeftSayTheyWereNotInstalled) {
    TVKInstallationPackageRunner runner({});
    const struct {
        const char *name;
        // Brings the installer to the point where the failed run left it. The functions that need
        // the runner hold it by reference, so it is declared before them and outlives the loop.
        std::function<void(TVKSoftwareComponentInstaller &)> reach;
        unsigned state;
        QString status;
        bool installed;
    } cases[] = {
        {"installed before the failure",
         [&](TVKSoftwareComponentInstaller &i) {
             i.markInstallationPending();
             i.installationPackageRunnerDidStart(runner);
             i.installationPackageRunnerDidFinish(runner);
         },
         TVKSoftwareComponentInstaller::Installed, "", true},
        {"waiting for its turn", [](TVKSoftwareComponentInstaller &i) { i.markInstallationPending(); },
         TVKSoftwareComponentInstaller::Failed, "Not Installed", false},
        {"installing when the run ended",
         [&](TVKSoftwareComponentInstaller &i) {
             i.markInstallationPending();
             i.installationPackageRunnerDidStart(runner);
         },
         TVKSoftwareComponentInstaller::Failed, "Not Installed", false},
        {"never downloaded", [](TVKSoftwareComponentInstaller &) {}, TVKSoftwareComponentInstaller::Failed,
         "Not Installed", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto installer = TVKSoftwareComponentInstaller::installerForComponent(std::make_shared<TestComponent>());
        // The row is created before the installer moves, so it has to follow each step by its
        // signals and not just read the final state.
        TVKPackageInstallationRepresenation row(installer);
        c.reach(*installer);
        // Connected after the installer has reached its point, so only the effect of abandoning is
        // counted.
        QSignalSpy changes(&row, &TVKPackageInstallationRepresenation::statusTitleChanged);
        installer->abandonInstallation();
        EXPECT_EQ(installer->state(), c.state);
        EXPECT_EQ(row.statusTitle(), c.status);
        EXPECT_FALSE(row.isProgressVisible());
        EXPECT_EQ(row.isInstalledSuccessfully(), c.installed);
        // An installed package must stay silent, because abandoning changes nothing for it. The
        // others have to announce their new text.
        EXPECT_EQ(changes.isEmpty(), c.installed) << "the row hears of the change";
    }
}

// The texts depend on the error code alone, which is why the domain is an arbitrary one. Code 11
// shows the error's own description, codes 6, 9 and 12 share the network text, and codes without a
// text of their own, such as 1, get the general one.
TEST(DownloadAndInstallAlert, TextsByErrorCode) {
    const QString cannot = QStringLiteral("Cannot install software.");
    struct Case {
        int code;
        QString message;
        QString informative;
        // Only the missing authorization keeps the downloaded packages. The user is told to try
        // again, and the next attempt can then use what is already there.
        bool deletesDownloads;
    };
    const std::vector<Case> cases = {
        {2, "Software installation requires authorization.",
         "Your login credentials are required to grant Pravon permission to install software on this "
         "computer. "
         "Click OK and then try again.",
         false},
        {6, cannot, "Cannot download the software. Check your network connection, and then try again.", true},
        {9, cannot, "Cannot download the software. Check your network connection, and then try again.", true},
        {12, cannot, "Cannot download the software. Check your network connection, and then try again.",
         true},
        {10, cannot,
         "There is not enough free space on this computer to download the selected software. Please make "
         "more space available by deleting files and try again.",
         true},
        {11, cannot, "The disk is full.", true},
        {5, cannot, "The software cannot be installed. Try again later.", true},
        {1, cannot, "The software cannot be installed. Try again later.", true},
    };
    for (const Case &c : cases) {
        const Error error =
            Error::make(QStringLiteral("any.domain"), c.code, QStringLiteral("The disk is full."));
        const auto texts = TVKDownloadAndInstallSoftwareModel::alertTextsForError(error);
        EXPECT_EQ(texts.message, c.message) << c.code;
        EXPECT_EQ(texts.informativeText, c.informative) << c.code;
        EXPECT_EQ(TVKDownloadAndInstallSoftwareModel::deletesDownloadsAfterError(error), c.deletesDownloads)
            << c.code;
    }
    // The package tool's reason, when the installer gives one, is what the alert tells.
    Error refused(QStringLiteral("com.qz.software_installation"), 5,
                  {{QStringLiteral("InstallerErrorMessage"),
                    QStringLiteral("  dpkg: dependency problems prevent configuration of qz-a\n")}});
    // The reason is trimmed at both ends and set after a blank line, and it takes the place of the
    // advice to try again later.
    EXPECT_EQ(TVKDownloadAndInstallSoftwareModel::alertTextsForError(refused).informativeText,
              "The software cannot be installed.\n\ndpkg: dependency problems prevent configuration of qz-a");
    // A reason without end (a maintainer script's output) is cut to its opening lines.
    QString flood;
    // Five thousand short lines go past the limit on lines. The single long line further down goes
    // past the limit on characters.
    for (int i = 0; i < 5000; ++i)
        flood += QStringLiteral("line %1 of the script\n").arg(i);
    refused.userInfo[QStringLiteral("InstallerErrorMessage")] = flood;
    QString shown = TVKDownloadAndInstallSoftwareModel::alertTextsForError(refused).informativeText;
    EXPECT_TRUE(shown.startsWith("The software cannot be installed.\n\nline 0 of the script\n"))
        << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("line 19 of the script\n\u2026")) << shown.toStdString();
    refused.userInfo[QStringLiteral("InstallerErrorMessage")] = QString(100000, QLatin1Char('x'));
    shown = TVKDownloadAndInstallSoftwareModel::alertTextsForError(refused).informativeText;
    // The bound covers the whole text. The opening sentence with its blank line takes 35
    // characters and the ending 2, so less than 1563 characters of the reason may remain.
    EXPECT_LT(shown.size(), 1600);
    EXPECT_TRUE(shown.endsWith("x\n\u2026"));
    // Nothing is cut from a reason within the bounds.
    const QString twenty = flood.section(QLatin1Char('\n'), 0, 19);
    refused.userInfo[QStringLiteral("InstallerErrorMessage")] = twenty;
    EXPECT_EQ(TVKDownloadAndInstallSoftwareModel::alertTextsForError(refused).informativeText,
              "The software cannot be installed.\n\n" + twenty);
    // A reason of white space only is empty once trimmed, so the alert falls back to the general
    // text instead of ending in a blank paragraph.
    refused.userInfo[QStringLiteral("InstallerErrorMessage")] = QStringLiteral(" \n");
    EXPECT_EQ(TVKDownloadAndInstallSoftwareModel::alertTextsForError(refused).informativeText,
              "The software cannot be installed. Try again later.");
}

} // namespace pravon::test
