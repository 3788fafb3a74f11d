// Which of the print server's queues a device's "Switch to the QZ Driver" removes before the
// queue with the maker's driver is made, and which queues its "Update..." makes again: a value
// (the queues chosen, each with its reason) and the rule that chooses them from a set of queues
// whose PPD facts are read.
//
// Switch: the queues that the device's queue-matching block grades as the device's (its queue,
// or its queue that must be set up again) and that use a generic or AirPrint driver, then the
// AirPrint fax queues that are not among them and lead to the same device URI as one of them (the
// fax twin made beside an AirPrint queue). Update: the queues graded as the device's queue that
// must be set up again. A queue the block does not grade as the device's is never chosen,
// whatever its driver: it belongs to another device, or the user made it for something else; nor
// is a queue graded only as one of the same model, which may be another device's of that model.
//
// Removal must be sure where the matching is not: a device reached by a typed address grades as
// its own every queue on its host, whatever the port or queue path, and behind a print server or
// a multi-port box those are other printers. For such a device (removalRuleForDevice) a queue is
// chosen only when its device URI names one of the device's own endpoints: the URI the program
// gives the device's queue, and the standard endpoint of each protocol the device reports (IPP:
// ipp/ipps on port 631 with the device's IPP path; socket: port 9100; LPD: port 515, default queue),
// scheme, port and queue path alike; the host is the matching's. A queue that matches by host
// alone is kept.
//
// Plain values and a pure function; any thread.
#pragma once

#include "discovery/printer/ITVKPrinter.h"
#include "printqueues/queue/TVKPrinterQueue.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

namespace pravon {

class TVKQueueChoice {
public:
    enum class Purpose {
        SwitchToMakersDriver, // the queues to remove before the maker's driver's queue is made
        Update,               // the queues to make again
    };
    enum class Reason {
        GenericDriver,  // the device's queue with a generic driver
        AirPrintDriver, // the device's queue with the AirPrint driver
        FaxTwin,        // the AirPrint fax queue beside one of the device's queues
        NeedsUpdate,    // the device's queue that must be set up again
    };
    struct ChosenQueue {
        QString identifier;
        Reason reason = Reason::GenericDriver;
        bool operator==(const ChosenQueue &) const = default;
    };

    // Whether a queue the block grades as the device's may be removed; null: every such queue.
    using RemovalRule = std::function<bool(const TVKQueueFacts &queue)>;

    // The rule over queues whose PPD facts are read; a null block chooses nothing.
    static TVKQueueChoice choose(Purpose purpose, const TVKPrinterQueueSet &queues,
                                 const TVKQueueMatchingBlock &block, const RemovalRule &removable = {});
    // The removal rule of a device whose matching takes any queue on its host (one reached by a
    // typed address): only its own endpoints. Null for any other device.
    static RemovalRule removalRuleForDevice(const ITVKPrinter &device);

    Purpose purpose() const { return purpose_; }
    const std::vector<ChosenQueue> &queues() const { return queues_; }
    // The identifiers, in the order chosen (the device's queues, then the fax twins).
    QStringList identifiers() const;
    bool isEmpty() const { return queues_.empty(); }

private:
    Purpose purpose_ = Purpose::SwitchToMakersDriver;
    std::vector<ChosenQueue> queues_;
};

} // namespace pravon
