// The whole application for the road tests, as main() starts it (its names, the shared logger,
// the delegate and its launch), on a termination manager of the test's own; the quit handler
// counts quits instead of ending the process.
// Header-only. Threads: the main (GUI) thread. Owns the delegate.
#pragma once

#include "app/shell/TVKAppDelegatePlus.h"
#include "base/logging/com_qz_SharedLogger.h"
#include "base/termination/TVKAppTerminationManager.h"
#include "platform/foundation/UserDefaults.h"
#include "screens/setup/TVKDeviceTestPageStepController.h"
#include "software/listing/TVKProductConfigurationRequest.h"
#include "tests/support/EventLoopWait.h"

#include <QCoreApplication>
#include <QEvent>
#include <memory>

namespace pravon::test {

struct LaunchedPravon {
    TVKAppTerminationManager manager;
    std::unique_ptr<TVKAppDelegatePlus> delegate;
    int quits = 0;

    // `deviceServesVesk` false (the network roads, whose printers serve no Vesk): the product
    // configuration is asked once instead of three times two seconds apart.
    explicit LaunchedPravon(bool deviceServesVesk = false) {
        QCoreApplication::setApplicationName(QStringLiteral("Pravon"));
        QCoreApplication::setOrganizationName(QStringLiteral("qz"));
        QCoreApplication::setOrganizationDomain(QStringLiteral("qz.com"));
        com_qz_SharedLogger::install();
        if (deviceServesVesk)
            UserDefaults::standard().removeObject(TVKProductConfigurationRequest::AttemptsKey);
        else
            UserDefaults::standard().setValue(TVKProductConfigurationRequest::AttemptsKey, 1);
        // The scan test takes the AirScan scanner after half a second instead of five (the grace
        // itself is the scan test model's tests').
        UserDefaults::standard().setValue(TVKDeviceTestPageStepController::AirScanGraceKey, 500);
        delegate = std::make_unique<TVKAppDelegatePlus>(&manager);
        delegate->setQuitHandler([this] { ++quits; });
        delegate->applicationDidFinishLaunching();
    }
    ~LaunchedPravon() {
        delegate.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    LaunchedPravon(const LaunchedPravon &) = delete;
    LaunchedPravon &operator=(const LaunchedPravon &) = delete;

    // The window shows once the program's own signature has been accepted.
    bool shown() const {
        return waitFor(
                   [&] { return delegate->mainWindow()->isVisible() || delegate->signatureFailureDialog(); },
                   LongWaitLimitMs * 2) &&
               !delegate->signatureFailureDialog();
    }
};

} // namespace pravon::test
