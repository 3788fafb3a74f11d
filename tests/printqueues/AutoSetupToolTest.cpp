// The auto-setup tool of a PPD, run by shell-script tools in a driver folder of the test's own
// (the setting QZDriverFolder points at it), and the PPD provider's choice of PPD and mapping of
// the tool's outcome, with fetchers of the test's own.
#include "platform/foundation/UserDefaults.h"
#include "printqueues/ppd/TVKPPDParser.h"
#include "printqueues/provider/TVKAutoSetupToolPPDProcessor.h"
#include "printqueues/provider/TVKDeviceQueuePPDProvider.h"
#include "tests/support/SettablePrinter.h"
#include "tests/support/RunLoopWait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace pravon;
using namespace pravon::test;

namespace {

// A driver folder of the test's own, named by the setting for the test's length.
class DriverFolder {
public:
    // The setting is shared by the whole process, so the object must outlive the runs that depend
    // on it, and two alive at once would overwrite each other's value. The bin folder is made here
    // because tool writes into it without creating it.
    DriverFolder() {
        UserDefaults::standard().setValue(TVKPPDParser::QZDriverFolderKey, dir.path() + "/");
        QDir().mkpath(dir.filePath("bin"));
    }
    // Runs before dir is destroyed, so the setting is gone before the folder is deleted.
    ~DriverFolder() { UserDefaults::standard().removeObject(TVKPPDParser::QZDriverFolderKey); }
    // A tool script in bin/ with the given body, executable unless told otherwise.
    QString tool(const QString &name, const QByteArray &body, bool executable = true) const {
        const QString path = dir.filePath("bin/" + name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write("#!/bin/sh\n" + body);
        // Closing flushes the script; besides, Linux refuses to execute a file that is still open
        // for writing.
        file.close();
        // Qt's hex digits stand for owner, user, group and others, so 0x7555 becomes mode 0755 and
        // 0x6444 mode 0644. Neither lets group or others write.
        file.setPermissions(executable ? QFileDevice::Permissions::fromInt(0x7555) : QFileDevice::Permissions::fromInt(0x6444));
        return path;
    }
    QString path() const { return dir.path(); }
    QTemporaryDir dir;
};

// The tests compare results with this text as a whole, so a PPD that was passed through untouched
// can be told from a tool's output.
QString ppdNaming(const QString &toolPath) {
    return "*PPD-Adobe: \"4.3\"\n*ModelName: \"QZ Model 500\"\n*APAutoSetupTool: \"" + toolPath + "\"\n";
}

// What the completion delivered. calls stays 0 if it never came, which tells a timeout from an
// empty result.
struct ToolOutcome {
    int calls = 0;
    QString ppd;
    std::optional<Error> error;
};

// Starts the processor and runs the event loop until the completion has come. After 120 seconds it
// gives up and returns with calls at 0, so callers check calls before they trust the rest.
ToolOutcome runTool(const QString &ppd, Seconds limit = TVKAutoSetupToolPPDProcessor::kToolTimeLimit,
                    QString *tempPath = nullptr) {
    auto processor = std::make_shared<TVKAutoSetupToolPPDProcessor>(QUrl("ipp://192.0.2.5/ipp/print"), ppd);
    processor->setToolTimeLimit(limit);
    ToolOutcome outcome;
    processor->startProcessingWithCompletion([&](const QString &result, const std::optional<Error> &error) {
        ++outcome.calls;
        outcome.ppd = result;
        outcome.error = error;
    });
    // Read right after the start, before the loop spins, so that a test can later check that the
    // file at this path is gone.
    if (tempPath)
        *tempPath = processor->tempFilePath();
    // Longer than the 60-second limits of the cases, so that a tool's own time limit ends the run
    // first.
    spinUntil([&] { return outcome.calls > 0; }, std::chrono::seconds(120));
    return outcome;
}

// Gives -99 both for no error and for an error without an exit code. That keeps them apart from
// the -1 expected of a tool that ran out of time.
int exitCodeOf(const std::optional<Error> &error) {
    return error ? error->userInfo.value(TVKAutoSetupToolPPDProcessor::ExitCodeKey, -99).toInt() : -99;
}

} // namespace

TEST(AutoSetupTool, TheToolsOutputBecomesThePPDAndItsFileIsGone) {
    DriverFolder folder;
    // Prints its arguments and the PPD it was given, so the test sees what it got.
    const QString tool = folder.tool("setup", "echo \"*% device $1\"\necho \"*% file $2\"\ncat \"$2\"\n");
    const QString ppd = ppdNaming(tool);
    QString tempPath;
    const ToolOutcome outcome = runTool(ppd, TVKAutoSetupToolPPDProcessor::kToolTimeLimit, &tempPath);
    ASSERT_EQ(outcome.calls, 1);
    EXPECT_FALSE(outcome.error.has_value());
    // The first line shows that $1 is the device URL, the second that $2 is the temporary file.
    // The PPD at the end comes from the script's cat, so the file held the whole PPD while the
    // tool ran.
    EXPECT_TRUE(outcome.ppd.startsWith("*% device ipp://192.0.2.5/ipp/print\n*% file " + tempPath + "\n"));
    EXPECT_TRUE(outcome.ppd.endsWith(ppd));
    // An empty path would let the next check pass without proving anything.
    EXPECT_FALSE(tempPath.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(tempPath));
}

// In all these cases the completion comes with the PPD as it was given. What differs is the error:
// a tool that was tried and failed gives one, while a refused or absent tool gives none.
TEST(AutoSetupTool, FailuresAndRefusalsAsTheirResults) {
    DriverFolder folder;
    const QString silent = folder.tool("silent", "exit 0\n");
    // Prints before it fails, so the case also shows that the output of a failed tool is dropped.
    const QString failing = folder.tool("failing", "echo partial\nexit 3\n");
    const QString notExecutable = folder.tool("plain", "echo x\n", false);
    // exec replaces the shell with sleep, so ending the tool's process ends the sleep as well and
    // leaves no child behind.
    const QString slow = folder.tool("slow", "exec sleep 60\n");
    const QString foreign = folder.tool("foreign", "echo changed\n");
    // Giving a file to another owner needs root's rights, so the test stops here without them. The
    // script prints "changed", which would show in the PPD if it were run.
    ASSERT_EQ(::chown(QFile::encodeName(foreign).constData(), 65534, 65534), 0);
    QTemporaryDir outside;
    const QString outsideTool = outside.filePath("outside");
    // A copy of the silent tool: if it were run it would end in ToolFailed, so the absence of an
    // error shows that it was refused.
    QFile::copy(silent, outsideTool);
    // Made executable, so that its place outside the driver folder is what is left to refuse it
    // for.
    QFile(outsideTool).setPermissions(QFileDevice::Permissions::fromInt(0x7555));

    const struct {
        const char *name;
        QString tool;
        Seconds limit;
        std::optional<int> code; // none: no error
        int exitCode;
    } cases[] = {
        {"exit 0 without output", silent, Seconds(60), TVKAutoSetupToolPPDProcessor::ToolFailed, 0},
        {"non-zero exit", failing, Seconds(60), TVKAutoSetupToolPPDProcessor::ToolFailed, 3},
        {"not executable", notExecutable, Seconds(60), TVKAutoSetupToolPPDProcessor::NoExecutable, -99},
        {"too slow", slow, Seconds(1), TVKAutoSetupToolPPDProcessor::ToolFailed, -1},
        {"not root's: refused, the PPD as it is", foreign, Seconds(60), std::nullopt, -99},
        {"outside the driver folder: refused", outsideTool, Seconds(60), std::nullopt, -99},
        {"no tool named", QString(), Seconds(60), std::nullopt, -99},
    };
    for (const auto &c : cases) {
        // An empty tool path stands for a PPD without the tool keyword, not for one with an empty
        // value.
        const QString ppd = c.tool.isEmpty() ? QString("*PPD-Adobe: \"4.3\"\n") : ppdNaming(c.tool);
        const ToolOutcome outcome = runTool(ppd, c.limit);
        ASSERT_EQ(outcome.calls, 1) << c.name;
        // Holds for the failures too. For "failing" the PPD is the input and not "partial", with
        // ToolFailed and exit code 3.
        EXPECT_EQ(outcome.ppd, ppd) << c.name;
        EXPECT_EQ(outcome.error.has_value(), c.code.has_value()) << c.name;
        if (outcome.error && c.code) {
            EXPECT_EQ(outcome.error->domain, TVKAutoSetupToolPPDProcessor::ErrorDomain) << c.name;
            EXPECT_EQ(outcome.error->code, *c.code) << c.name;
            EXPECT_EQ(exitCodeOf(outcome.error), c.exitCode) << c.name;
        }
    }
}

TEST(AutoSetupTool, AFolderWritableByOthersRefusesTheTool) {
    DriverFolder folder;
    const QString tool = folder.tool("changer", "echo changed\n");
    // Opens bin to writing by everyone; the script keeps its own mode 0755, so the folder alone
    // causes the refusal.
    QFile(folder.path() + "/bin").setPermissions(QFileDevice::Permissions::fromInt(0x7777));
    const ToolOutcome outcome = runTool(ppdNaming(tool));
    EXPECT_EQ(outcome.ppd, ppdNaming(tool));
    EXPECT_FALSE(outcome.error.has_value());
    QFile(folder.path() + "/bin").setPermissions(QFileDevice::Permissions::fromInt(0x7755));
    // The same tool runs once the folder is back at 0755, which proves that its mode was the only
    // obstacle.
    EXPECT_EQ(runTool(ppdNaming(tool)).ppd, "changed\n");
}

namespace {

// Answers a fixed list once.
class ListFetcher : public ITVKPPDsFetcher {
public:
    // No value stands for a fetch that brought no list, which is distinct from an empty list; the
    // provider tests use both.
    explicit ListFetcher(std::optional<QList<QByteArray>> list) : list_(std::move(list)) {}
    // Calls the block before returning, so the provider gets its answer while it is still starting
    // the fetch.
    void startFetchingWithCompletionBlock(CompletionBlock block) override {
        if (block)
            block(list_);
    }
    // Nothing to stop: the answer has been given by the time the start returns.
    void cancel() override {}

private:
    std::optional<QList<QByteArray>> list_;
};

// Keeps the last result and counts the calls, so that a second report to the delegate would be
// noticed.
struct ProviderRecorder : TVKDeviceQueuePPDProviderDelegate {
    int calls = 0;
    std::optional<QString> ppd;
    std::optional<Error> error;
    void deviceQueuePPDProviderDidObtainPPDContent(TVKDeviceQueuePPDProvider &, const std::optional<QString> &content,
                                                   const std::optional<Error> &e) override {
        ++calls;
        ppd = content;
        error = e;
    }
};

// Runs a provider for a made-up printer and returns what its delegate was told. A url without a
// value gives a device without a queue URL; with fake false the provider keeps its own way of
// making a fetcher and ppds goes unused.
ProviderRecorder provide(TVKQueueType type, std::optional<QList<QByteArray>> ppds, std::optional<QString> url,
                         bool fake = true) {
    auto device = SettablePrinter::make();
    device->model = "QZ Model 500";
    device->scans = device->airPrint = true;
    device->anyQueueURL = std::move(url);
    auto provider = std::make_shared<TVKDeviceQueuePPDProvider>(device, type, nullptr);
    if (fake)
        provider->setFetcherFactory([ppds](const TVKDeviceQueuePPDProvider &) {
            return std::make_shared<ListFetcher>(ppds);
        });
    ProviderRecorder recorder;
    provider->setDelegate(&recorder);
    provider->startObtainingPPD();
    spinUntil([&] { return recorder.calls > 0; }, std::chrono::seconds(120));
    // Spins a little longer after the first result, so that a wrongly repeated one is counted and
    // fails the checks for exactly one call.
    spinFor(std::chrono::milliseconds(100));
    return recorder;
}

} // namespace

TEST(PPDProvider, TheMakersPPDIsChosenWhateverTheOrder) {
    DriverFolder folder;
    const QByteArray generic = "*PPD-Adobe: \"4.3\"\n*NickName: \"generic\"\n*cupsFilter: \"application/pdf 0 -\"\n";
    // The icon path lies inside the driver folder of this test, so the folder must exist before
    // this text is built.
    const QByteArray makers = "*PPD-Adobe: \"4.3\"\n*NickName: \"makers\"\n*QZPrinterIconPath: \"" +
                              folder.path().toUtf8() + "/icon.png\"\n";
    const QByteArray driverless = "*PPD-Adobe: \"4.3\"\n*NickName: \"driverless\"\n*cupsFilter: \"image/urf 0 -\"\n";
    // Both orders must give the same choice; taking the first entry would fail one of the two
    // rounds.
    for (const QList<QByteArray> &list : {QList<QByteArray>{generic, makers}, QList<QByteArray>{makers, generic}}) {
        const ProviderRecorder r = provide(TVKQueueTypeMakersDriver, list, QString("ipp://192.0.2.5/ipp/print"));
        EXPECT_EQ(r.calls, 1);
        EXPECT_EQ(r.ppd, QString::fromUtf8(makers));
        EXPECT_FALSE(r.error.has_value());
    }
    // With no maker's PPD in the list the provider must report NoPPD and not fall back to another
    // entry.
    const ProviderRecorder none = provide(TVKQueueTypeMakersDriver, QList<QByteArray>{generic, driverless},
                                          QString("ipp://192.0.2.5/ipp/print"));
    EXPECT_EQ(none.calls, 1);
    EXPECT_FALSE(none.ppd.has_value());
    ASSERT_TRUE(none.error.has_value());
    EXPECT_EQ(none.error->domain, TVKDeviceQueuePPDProvider::ErrorDomain);
    EXPECT_EQ(none.error->code, TVKDeviceQueuePPDProvider::NoPPD);
}

// An error and a PPD do not exclude each other: when the tool fails or the device has no URL, the
// provider reports the error and still delivers the fetched text. Without a source there is an
// error and no text.
TEST(PPDProvider, ToolOutcomesAndMissingSourcesBecomeProviderErrors) {
    DriverFolder folder;
    // Running this tool gives ToolFailed, so the scanner-only case, which expects no error, would
    // show it if the tool were run.
    const QString silent = folder.tool("silent", "exit 0\n");
    const QString plain = folder.tool("plain", "echo x\n", false);
    const QString url = "ipp://192.0.2.5/ipp/print";
    const struct {
        const char *name;
        TVKQueueType type;
        std::optional<QList<QByteArray>> ppds;
        std::optional<QString> url;
        // No value means that no error is expected.
        std::optional<int> code;
        bool hasText;
    } cases[] = {
        {"tool exits 0 without output", TVKQueueTypeMakersDriver, QList<QByteArray>{ppdNaming(silent).toUtf8()}, url,
         TVKDeviceQueuePPDProvider::ToolFailed, true},
        {"tool not executable", TVKQueueTypeMakersDriver, QList<QByteArray>{ppdNaming(plain).toUtf8()}, url,
         TVKDeviceQueuePPDProvider::ToolNotExecutable, true},
        {"no device URL", TVKQueueTypeMakersDriver, QList<QByteArray>{ppdNaming(silent).toUtf8()}, std::nullopt,
         TVKDeviceQueuePPDProvider::IncorrectDevice, true},
        {"no driverless PPD", TVKQueueTypeAirPrint, std::nullopt, url, TVKDeviceQueuePPDProvider::NoPPD, false},
        {"empty scanner PPD", TVKQueueTypeScannerOnly, QList<QByteArray>{}, url, TVKDeviceQueuePPDProvider::NoPPD,
         false},
        // A scanner-only PPD is delivered as it is: its tool never runs.
        {"scanner PPD naming a tool", TVKQueueTypeScannerOnly, QList<QByteArray>{ppdNaming(silent).toUtf8()}, url,
         std::nullopt, true},
        {"driverless PPD without a tool", TVKQueueTypeAirPrintFax, QList<QByteArray>{"*PPD-Adobe: \"4.3\"\n"}, url,
         std::nullopt, true},
    };
    for (const auto &c : cases) {
        const ProviderRecorder r = provide(c.type, c.ppds, c.url);
        EXPECT_EQ(r.calls, 1) << c.name;
        EXPECT_EQ(r.ppd.has_value(), c.hasText) << c.name;
        // The text is compared just where the list has a first entry, since first() must not be
        // called on an empty list.
        if (c.hasText && c.ppds && !c.ppds->isEmpty()) {
            EXPECT_EQ(r.ppd, QString::fromUtf8(c.ppds->first())) << c.name;
        }
        EXPECT_EQ(r.error.has_value(), c.code.has_value()) << c.name;
        if (r.error && c.code) {
            EXPECT_EQ(r.error->code, *c.code) << c.name;
        }
    }
}

TEST(PPDProvider, ASharedQueueOfADeviceThatIsNoNetworkPrinterGetsNoPPD) {
    // No fetcher can be made: the result still comes, once.
    const ProviderRecorder r = provide(TVKQueueTypeSharedQueue, std::nullopt, std::nullopt, false);
    // provide keeps spinning after the first result, so this also rules out a second one.
    EXPECT_EQ(r.calls, 1);
    EXPECT_FALSE(r.ppd.has_value());
    ASSERT_TRUE(r.error.has_value());
    EXPECT_EQ(r.error->code, TVKDeviceQueuePPDProvider::NoPPD);
}

TEST(PPDProvider, ASharedPPDWithoutARemoteQueueIDIsFilteredAllTheSame) {
    // A device that is no network printer has no remote queue identifier; its sharer's PPD must
    // still lose every keyword that names a program or file of the other computer.
    const QByteArray remote = "*PPD-Adobe: \"4.3\"\n*ModelName: \"M\"\n*APAirPrint: True\n"
                              "*cupsFilter: \"application/pdf 0 /usr/lib/remote/evil-filter\"\n"
                              "*cupsFilter2: \"application/pdf application/x 0 /tmp/evil2\"\n"
                              "*cupsPreFilter: \"application/pdf 0 /tmp/evil3\"\n"
                              "*APAutoSetupTool: \"/tmp/evil-tool\"\n*APPrinterIconPath: \"/tmp/evil.png\"\n";
    const ProviderRecorder r = provide(TVKQueueTypeSharedQueue, QList<QByteArray>{remote}, std::nullopt);
    EXPECT_EQ(r.calls, 1);
    EXPECT_FALSE(r.error.has_value());
    ASSERT_TRUE(r.ppd.has_value());
    // The foreign paths all contain "evil", so this one search covers the filters, the pre-filter,
    // the tool and the icon.
    EXPECT_FALSE(r.ppd->contains("evil")) << r.ppd->toStdString();
    // The filter line is kept with its type and cost, and just the program is replaced: "-" tells
    // CUPS that no filter program is needed.
    EXPECT_TRUE(r.ppd->contains("*cupsFilter: \"application/pdf 0 -\"")) << r.ppd->toStdString();
    // A harmless keyword must survive, or a filter that dropped everything would pass the search
    // above.
    EXPECT_TRUE(r.ppd->contains("*ModelName: \"M\"")) << r.ppd->toStdString();
}
