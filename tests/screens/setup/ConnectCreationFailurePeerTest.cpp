// What the connect screen's model tells the user when a queue cannot be made because a peer
// failed while the driver (the PPD) was fetched, with the queue processor as the program makes it:
// the print server refusing connections or accepting and never answering, for the maker's driver
// and the driverless one, is the print server's problem; a device that does not answer the print
// server's driverless model is a problem of the connection to the device. None of them is told
// as software to install again; that stays for a print server that answers and has no driver
// for the device. The main loop never goes 250 ms without turning meanwhile.
#include "ipp/IPPServerSettings.h"
#include "printqueues/creator/TVKDeviceQueueCreator.h"
#include "printqueues/creator/TVKDeviceQueueProcessor.h"
#include "printqueues/fetchers/TVKPPDsFetcher.h"
#include "printqueues/provider/TVKDeviceQueuePPDProvider.h"
#include "screens/setup/model/TVKConnectToDeviceModel.h"
#include "tests/printqueues/StalledServer.h"
#include "tests/support/EventLoopWait.h"
#include "tests/support/MainLoopStallMeter.h"
#include "tests/support/SettablePrinter.h"

#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <optional>

namespace pravon::test {

using ConnectModel = TVKConnectToDeviceModel;

namespace {

constexpr int kFailureWaitMs = 180000;
constexpr std::chrono::milliseconds kFailureLongestStall{250};
// The time limit of each of the maker's driver's requests for the stalled print server, in place
// of its 30 s, so that the case ends soon. (A print server that answers keeps the program's
// limit: it may be slow on a busy machine.)
constexpr Seconds kStalledFetchLimit{2.0};

const QString kReinstall = QStringLiteral("Cannot configure the device software.");

struct CreationListener : ConnectModel::Listener {
    std::optional<std::pair<bool, ConnectModel::CreationAlert>> finished;
    void connectModelCreationNeedsCredentials(ConnectModel &model) override {
        model.continueCreation(QStringLiteral("someone"), QStringLiteral("secret"));
    }
    void connectModelCreationDidFinish(ConnectModel &, bool succeeded, int alert) override {
        finished = {succeeded, ConnectModel::CreationAlert(alert)};
    }
};

// Processors as the program makes them; the maker's driver's requests have `fetchLimit` when given.
std::shared_ptr<TVKDeviceQueueProcessor> processorFor(std::shared_ptr<ITVKPrinter> device, TVKQueueType type,
                                                      const QStringList &remove, std::optional<Seconds> fetchLimit) {
    auto processor = std::make_shared<TVKDeviceQueueProcessor>(std::move(device), type, nullptr, remove);
    if (!fetchLimit)
        return processor;
    processor->setCreatorFactory([fetchLimit](const std::shared_ptr<ITVKPrinter> &d,
                                    const std::shared_ptr<TVKICDeviceInfo> &info, TVKQueueType queueType) {
        auto creator = std::make_shared<TVKDeviceQueueCreator>(d, info, queueType);
        creator->setPPDsFetcherFactory([fetchLimit](const TVKDeviceQueuePPDProvider &provider) {
            std::shared_ptr<ITVKPPDsFetcher> fetcher = provider.makeFetcher();
            if (auto *makers = dynamic_cast<TVKPPDsFetcher *>(fetcher.get()))
                makers->setRequestTimeout(*fetchLimit);
            return fetcher;
        });
        return creator;
    });
    return processor;
}

enum class PrintServer { Running, Refusing, Stalled };

} // namespace

TEST(ConnectCreationFailurePeer, APeerThatFailsWhileTheDriverIsFetchedIsToldAsItsOwnProblem) {
    // Nothing listens on the discard port of loopback, nor on port 1.
    const QString silentDevice = QStringLiteral("ipp://127.0.0.1:9/ipp/print");
    const QString printServerTrouble = QStringLiteral("Unable to set up the print queue on this computer.");
    const QString deviceTrouble = QStringLiteral("Unable to communicate with the device.");
    const struct Case {
        const char *name;
        TVKQueueType type;
        QString product;
        PrintServer server;
        ConnectModel::CreationAlert alert;
        QString message;
        QString informationHas;
    } cases[] = {
        {"maker's driver, print server refusing", TVKQueueTypeMakersDriver, "QZ Model 500", PrintServer::Refusing,
         ConnectModel::CreationAlert::PrintServerProblem, printServerTrouble, "does not answer"},
        {"maker's driver, print server stalled", TVKQueueTypeMakersDriver, "QZ Model 500", PrintServer::Stalled,
         ConnectModel::CreationAlert::PrintServerProblem, printServerTrouble, "does not answer"},
        {"driverless, print server refusing", TVKQueueTypeAirPrint, {}, PrintServer::Refusing,
         ConnectModel::CreationAlert::PrintServerProblem, printServerTrouble, "does not answer"},
        {"driverless, device not answering", TVKQueueTypeAirPrint, {}, PrintServer::Running,
         ConnectModel::CreationAlert::ProblemsWithConnection, deviceTrouble, "cables"},
        // The print server answers and has nothing for the device: the software is missing.
        {"maker's driver, none for the device", TVKQueueTypeMakersDriver, "QZ Model 9999", PrintServer::Running,
         ConnectModel::CreationAlert::SoftwareInstalledImproper, kReinstall, "install the software again"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<StalledServer> stalled;
        if (c.server == PrintServer::Stalled) {
            stalled.emplace();
            IPPServerSettings::setLocalServer(QStringLiteral("127.0.0.1:%1").arg(stalled->port()));
        } else if (c.server == PrintServer::Refusing) {
            IPPServerSettings::setLocalServer(QStringLiteral("127.0.0.1:1"));
        }
        auto device = SettablePrinter::make();
        device->model = c.product.isEmpty() ? QStringLiteral("QZ Model 500") : c.product;
        device->airPrint = c.type == TVKQueueTypeAirPrint;
        device->anyQueueURL = silentDevice;
        device->matchingBlock = [](const TVKQueueFacts &) { return TVKQueueMatchNone; };
        ConnectModel model;
        CreationListener listener;
        model.setListener(&listener);
        std::optional<Seconds> fetchLimit;
        if (c.server == PrintServer::Stalled)
            fetchLimit = kStalledFetchLimit;
        model.setProcessorMaker([device, fetchLimit](int type, const QStringList &remove) {
            return processorFor(device, TVKQueueType(type), remove, fetchLimit);
        });

        QElapsedTimer clock;
        clock.start();
        MainLoopStallMeter meter;
        model.startQueueCreation(c.type, {}, false);
        ASSERT_TRUE(waitFor([&] { return listener.finished.has_value(); }, kFailureWaitMs));
        EXPECT_LE(meter.longestStall().count(), kFailureLongestStall.count());
        EXPECT_FALSE(listener.finished->first);
        EXPECT_EQ(int(listener.finished->second), int(c.alert));
        const ConnectModel::AlertText text = model.creationAlertText();
        EXPECT_EQ(text.message.toStdString(), c.message.toStdString());
        EXPECT_TRUE(text.information.contains(c.informationHas)) << text.information.toStdString();
        if (c.alert != ConnectModel::CreationAlert::SoftwareInstalledImproper) {
            EXPECT_FALSE(text.information.contains(QStringLiteral("install the software")))
                << text.information.toStdString();
        }
        if (c.server == PrintServer::Stalled) {
            // Ended by the requests' limit, not by a wait of its own.
            EXPECT_LT(clock.elapsed(), qint64(TVKPPDsFetcher::kRequestTimeout.count() * 1000));
        }
        EXPECT_FALSE(model.isCreatingQueue());
        model.setListener(nullptr);
        IPPServerSettings::setLocalServer(QString());
    }
}

} // namespace pravon::test
