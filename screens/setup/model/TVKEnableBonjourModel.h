// The enable-Bonjour screen's logic, without widgets. For a device found only through
// WS-Discovery or at a typed address (location types 16 and 8), it shows the device's own setup
// warning, watches Bonjour for the same device (a printer sharing a host address with it) while
// the screen is shown, and lets the user continue with the Bonjour device once it appeared or,
// for a device that can print, with the current connection. Continue leads to web setup with
// the chosen device.
//
// The Bonjour search is a network printers manager (Bonjour only) made by a seam, so that tests
// can give their own; by default TVKNetworkPrintersManager::make().
// Main thread only; owns the printers manager while the screen is shown; shares the devices and
// the web-setup manager it started.
#pragma once

#include "discovery/network/TVKNetworkPrintersManager.h"
#include "screens/context/TVKModelContext.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>

namespace pravon {

class ITVKPrinter;
class TVKNimboSetupManager;

class TVKEnableBonjourModel : public QObject, public ITVKNetworkPrintersManagerDelegate {
    Q_OBJECT
public:
    // The screen exists only for location types 8 and 16.
    static bool acceptsDevice(const std::shared_ptr<ITVKPrinter> &device);

    TVKEnableBonjourModel(TVKModelContext &context, QList<std::shared_ptr<ITVKPrinter>> discoveredDevices,
                          std::shared_ptr<ITVKPrinter> selectedDevice, QObject *parent = nullptr);
    ~TVKEnableBonjourModel() override;

    QString title() const;
    // The device's setup warning.
    QString notFoundTitle() const;
    QString notFoundDescription() const;
    QString foundTitle() const;
    QString foundDescription() const;
    QString continueDescription() const; // with "<b>" markers
    QString useBonjourChoiceTitle() const;
    QString useCurrentChoiceTitle() const;
    // The choice is offered only for a device that can print.
    bool isChoiceVisible() const;

    const std::shared_ptr<ITVKPrinter> &selectedDevice() const { return selectedDevice_; }
    const std::shared_ptr<ITVKPrinter> &foundBonjourDevice() const { return foundBonjourDevice_; }
    // Nothing when unchanged; announces foundBonjourDeviceChanged and canContinueChanged.
    void setFoundBonjourDevice(std::shared_ptr<ITVKPrinter> device);
    // Row 0 ("Use Bonjour connection") or 1 ("Use current connection").
    int choice() const { return choice_; }
    void setChoice(int row);
    // Row 0, or a device that cannot print (a scan-only device always uses Bonjour).
    bool useBonjourDevice() const;
    bool canContinue() const;
    // The device Continue goes on with (null: no screen).
    std::shared_ptr<ITVKPrinter> continuationDevice() const;
    // Continue: the managers cache starts a web setup for the continuation device; a manager
    // becomes the setup session's and the model keeps it. Null: the cache refused.
    std::shared_ptr<TVKNimboSetupManager> startWebSetup();
    const std::shared_ptr<TVKNimboSetupManager> &setupManager() const { return setupManager_; }
    // The web-setup screen could not be made: the kept manager is shut down.
    void abandonSetupManager();

    // The first Bonjour device among the discovered ones sharing an address with the selected one.
    void viewDidLoad();
    // Browsing runs from view-will-appear to view-will-disappear.
    void startBrowsing();
    void stopBrowsing();
    bool isBrowsing() const { return printersManager_ != nullptr; }
    // Whether a printer shares a host address with the selected device.
    bool sharesAddressWithSelectedDevice(const QSet<QString> &addresses) const;

    void networkPrintersManagerDidAddPrinter(TVKNetworkPrintersManager &manager,
                                             const std::shared_ptr<TVKNetworkPrinter> &printer) override;
    void networkPrintersManagerDidRemovePrinter(TVKNetworkPrintersManager &manager,
                                                const std::shared_ptr<TVKNetworkPrinter> &printer) override;

signals:
    void foundBonjourDeviceChanged();
    void canContinueChanged();

private:
    TVKModelContext &context_;
    QList<std::shared_ptr<ITVKPrinter>> discoveredDevices_;
    std::shared_ptr<ITVKPrinter> selectedDevice_;
    QSet<QString> selectedAddresses_;
    std::shared_ptr<ITVKPrinter> foundBonjourDevice_;
    int choice_ = 0;
    std::shared_ptr<TVKNetworkPrintersManager> printersManager_;
    std::shared_ptr<TVKNimboSetupManager> setupManager_;
};

} // namespace pravon
