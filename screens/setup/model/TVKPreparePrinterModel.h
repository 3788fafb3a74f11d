// The prepare-printer screen's logic, without widgets: its texts, and the discovery manager it
// makes and owns, started as soon as the screen's view is loaded so that devices are found while
// the user reads; the device-selection screens made later share it. Discovery stops when the
// screen leaves the stack for good (Back) and when the model goes. Continue always leads to the
// device selection.
// Main thread only; owns the discovery manager (shared with the selection screens).
#pragma once

#include "screens/context/TVKModelContext.h"

#include <QObject>
#include <QString>
#include <memory>

namespace pravon {

class TVKDeviceDiscoveryManager;

class TVKPreparePrinterModel : public QObject {
    Q_OBJECT
public:
    enum class NextStep { SelectPrinter };

    explicit TVKPreparePrinterModel(TVKModelContext &context, QObject *parent = nullptr);
    ~TVKPreparePrinterModel() override;

    QString title() const;
    // With "<b>" markers around the bold part.
    QString descriptionTitle() const;
    QString powerTitle() const;
    QString printerTitle() const;
    QString wirelessTitle() const;
    QString footerTitle() const;

    // The manager (null when the context makes none).
    const std::shared_ptr<TVKDeviceDiscoveryManager> &discoveryManager() const { return discoveryManager_; }
    // The view was loaded: every search is requested.
    void viewDidLoad();
    // The screen leaves the stack for good: every search stops.
    void viewWillBeRemoved();
    NextStep nextStep() const { return NextStep::SelectPrinter; }

private:
    std::shared_ptr<TVKDeviceDiscoveryManager> discoveryManager_;
};

} // namespace pravon
