// The connect screen's decisions, without widgets: its texts, the test page's title, whether
// the scan test is offered, the queue type it asks the queue processor for, the progress text of
// a queue creation, the queue usage event's action, and the judging of the device's queue that
// the queue search found (accept it and open the test page step, or open the print-queue step).
// The screen itself is TVKConnectToDeviceController. Main thread only; owns nothing but the set
// of printer URIs whose queue the user accepted with another driver, shared by every connect
// screen of the process.
#pragma once

#include <QSet>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace pravon {

class TVKConnectToDeviceModel {
public:
    // What the queue search found, and what the screen knows of the device.
    struct QueueFacts {
        bool devicePrints = true;
        // The device is a queue shared by another computer with a generic or AirPrint driver.
        bool airPrintOrGenericSharedQueue = false;
        unsigned driverOrigin = 0;   // 0 no PPD, 1 generic, 2 AirPrint, 3 the maker's driver
        qint64 matchResult = 0;      // 0 none, 1 likely, 2 the device's, 3 the device's needing an update
        bool useAirPrintDriver = false;
        int scanCapability = 0;      // 0 unknown, 1 supported, 2 not supported
        bool queueNamesScanner = false;
        bool airScanSupported = true;
        QString printerURI;          // empty: none
    };
    enum class Judgement {
        AcceptQueue,      // step 1 completed, the test page step opens
        ReloadQueueStep,  // step 1 opens (for a queue needing an update: after its reachability check)
    };
    struct Verdict {
        Judgement judgement = Judgement::ReloadQueueStep;
        bool offerScanTest = false;
        bool operator==(const Verdict &) const = default;
    };

    static QString screenTitle(bool devicePrints);
    static QString screenDescription(bool devicePrints);
    static QString testPageTitle(bool hasSetupManagerOrNextScreen);
    // The scan test at construction: never for a device found by WS-Discovery only (16) or typed
    // in (8); else when the device scans or the setup reported scanning, and for an AirPrint
    // queue (type 1) only where the system supports AirScan.
    static bool offersScanTest(quint64 locationType, bool deviceScans, std::optional<bool> scanReported,
                               int queueType, bool airScanSupported);
    // 3 for a queue shared by another computer, 0 where the maker's software is installed or for
    // a USB print server, else 1.
    static int queueType(bool sharedNetworkPrinter, bool makersSoftwareInstalled, bool usbPrintServer);
    static QString progressMessage(qint64 processorState);
    static QString queueUsageAction(unsigned driverOrigin, bool userRequestedNewQueue);

    Verdict judge(const QueueFacts &facts) const;
    void markPrinterAsAlreadyWarned(const QString &printerURI);
    bool isPrinterAlreadyWarned(const QString &printerURI) const;

private:
    static QSet<QString> &alreadyWarnedPrintersURLs();
};

} // namespace pravon
