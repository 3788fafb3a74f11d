// The print-queue step's logic, without widgets: from the driver origin and the match class of
// the device's existing queue (both set by the connect screen) it answers the step's texts and
// which of its three buttons show. While the print server's queues cannot be read (the connect
// screen sets the failure text) the step shows that text and a Retry button instead. It decides
// nothing about the queue itself. Main thread only; owns nothing.
#pragma once

#include <QString>
#include <QtGlobal>

namespace pravon {

class TVKDeviceQueueSetupStepModel {
public:
    // Driver origin of the device's existing queue.
    enum DriverOrigin : unsigned {
        NoPPD = 0, // no PPD, or no queue
        GenericDriver = 1,
        AirPrintDriver = 2,
        QZDriver = 3,
    };
    // Match class of the device's existing queue.
    enum QueueMatchResult : qint64 {
        NoMatch = 0,
        LikelyMatch = 1,     // only likely the device's queue
        Match = 2,           // the device's queue
        MatchNeedsUpdate = 3 // the device's queue, which needs an update
    };

    // What the step shows for the current values.
    struct Controls {
        bool addDeviceButtonVisible = false;
        bool switchToQZDriverButtonVisible = false;
        bool useCurrentDriverButtonVisible = false;
        QString stepDescription;
        QString addDeviceButtonTitle;
    };

    unsigned driverOrigin() const { return driverOrigin_; }
    void setDriverOrigin(unsigned origin) { driverOrigin_ = origin; }
    qint64 queueMatchResult() const { return queueMatchResult_; }
    void setQueueMatchResult(qint64 result) { queueMatchResult_ = result; }
    // Empty: the queues were read.
    const QString &queueSearchFailure() const { return queueSearchFailure_; }
    void setQueueSearchFailure(const QString &text) { queueSearchFailure_ = text; }
    // The add button asks for another look at the print server.
    bool isRetryOffered() const { return !queueSearchFailure_.isEmpty(); }

    // "Add and Verify".
    QString stepTitle() const;
    // "Retry" while the queues cannot be read, "Update..." for a queue that needs an update,
    // otherwise "Add Device...".
    QString addDeviceButtonTitle() const;
    QString contineAnywayButtonTitle() const;
    QString switchToQZDriverButtonTitle() const;
    // The explanation of what is wrong with the device's queue.
    QString stepDescription() const;
    Controls controls() const;

private:
    unsigned driverOrigin_ = NoPPD;
    qint64 queueMatchResult_ = NoMatch;
    QString queueSearchFailure_;
};

} // namespace pravon
