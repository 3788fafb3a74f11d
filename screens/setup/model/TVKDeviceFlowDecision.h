// What follows the device selection for a chosen device: the decision as a value. The decision
// rests on the device's kind (Wi-Fi setup mode, USB, network), whether its model takes the live
// setup, its AirPrint capability and whether the device answers a Vesk request for its product
// configuration within the probe's time limit; a network device then may need a web-setup
// manager (and, with a setup warning, the enable-Bonjour screen first).
//
// decide() is the pure table the tests read; run() gathers the facts of a device, runs the probe
// where the table needs it and reports decide()'s outcome through a callback, once the probe has
// answered or its time limit has passed. The caller keeps running its event loop meanwhile (and
// keeps the user from acting twice: the selection screen turns Continue off).
//
// Trace lines go to the system log (TVKListingTrace), never to the program's log file.
// Main thread only; a pending decision owns its limit timer (a child of the receiver).
#pragma once

#include "discovery/printer/TVKPrinterTypes.h"
#include "platform/foundation/Duration.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace pravon {

class ITVKPrinter;

// Where Continue on the device selection leads.
enum class TVKFlowDestination {
    None,                  // no device: nothing happens
    ConnectScreen,         // print queue and test page, then the finish screen
    ScanTest,              // scan test, then the finish screen
    WiFiConfiguration,     // a device in Wi-Fi setup mode joins the user's network
    WirelessSetupProposal, // a USB device is offered the move onto Wi-Fi
    WebSetup,              // the web-setup flow with the manager just started
    EnableBonjour,         // Bonjour must be enabled on the device before web setup
    Software,              // the software for the device
};

QString toString(TVKFlowDestination destination);

// Asks a device for its product configuration over Vesk; `done` runs once on the main thread
// with whether a configuration came (never when the probe is released or replaced first).
class ITVKProductConfigurationProbe {
public:
    virtual ~ITVKProductConfigurationProbe() = default;
    virtual void probe(const std::shared_ptr<ITVKPrinter> &device, std::function<void(bool configuration)> done) = 0;
};

// The real probe: one Vesk session per probe, kept in a process-wide slot until the next probe
// replaces it (a request still in flight may finish after the decision; it changes nothing).
class TVKVeskProductConfigurationProbe : public ITVKProductConfigurationProbe {
public:
    void probe(const std::shared_ptr<ITVKPrinter> &device, std::function<void(bool configuration)> done) override;
};

class TVKDeviceFlowDecision {
public:
    static constexpr Seconds DefaultProbeTimeLimit{10.0};

    enum class Path { WiFiSetupMode, USB, Network };

    // What the decision reads of a device.
    struct Facts {
        Path path = Path::Network;
        TVKPrinterLocationType locationType = TVKPrinterLocationTypeBonjour;
        QString modelName;
        bool airPrintOrGenericShared = false; // a shared queue of a computer, AirPrint or generic
        bool sharedOrRIOUSB = false;          // a shared queue, or a device behind a USB print server
        bool printCapable = false;
        bool airPrintCapable = false;
        bool live = false;                    // the model takes the live setup
        bool setupWarning = false;            // the device has a setup warning
    };

    struct Outcome {
        TVKFlowDestination destination = TVKFlowDestination::None;
        // A web-setup manager was started for the device (WebSetup, EnableBonjour).
        bool setupManagerStarted = false;
        // The started manager becomes the setup session's and is handed out (WebSetup only).
        bool setupManagerMadeCurrent = false;
        // The trace lines, in order.
        QStringList trace;
        bool operator==(const Outcome &) const = default;
    };

    // Starts a web setup for the device: true when a manager was started.
    using WebSetupStarter = std::function<bool(const std::shared_ptr<ITVKPrinter> &device)>;

    static Facts factsFor(const ITVKPrinter &device);
    // Whether the decision for these facts waits for the probe (all but a shared network queue).
    static bool needsProbe(const Facts &facts);
    // The table. `configuration`: the probe gave a product configuration (ignored where no probe
    // runs). `startWebSetup` is asked only on the network path's web-setup step.
    static Outcome decide(const Facts &facts, bool configuration, const std::function<bool()> &startWebSetup);

    // The decision for a device (None for a null device): facts, probe with its wait, table.
    // `done` runs once, on a later turn of the event loop (never inside run()), and writes
    // nothing back into run()'s caller while it is still on the stack. With a `receiver`, a
    // receiver destroyed before the outcome is in ends the decision: `done` never runs and no
    // web setup is started. Writes the
    // trace lines to the system log.
    static void run(const std::shared_ptr<ITVKPrinter> &device, ITVKProductConfigurationProbe &probe,
                    const WebSetupStarter &startWebSetup, Seconds probeTimeLimit, QObject *receiver,
                    std::function<void(const Outcome &)> done);

    // The usage-event action of a chosen device by its location type ("" for an unknown type).
    static QString connectionTypeAction(std::uint64_t locationType);
    // Whether the device has a setup warning.
    static bool shouldShowWarningInfo(const ITVKPrinter &device);
};

} // namespace pravon
