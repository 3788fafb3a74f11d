// The device-selection screen's logic, without widgets: the discovery it shows (the manager the
// prepare-printer screen made), the list mode and the typed-address search (state 0 list, 1 a
// search runs, 2 a search has finished), the filter of the tiles, the search menu's items, the
// message panel below the tiles (a pure table, messagePanel), the 30-second search timer and the
// not-found timer (six ticks of 5 seconds; both intervals are a seam for the tests), the usage
// events of a failed or finished search and of the chosen device, and the flow decision that
// Continue runs (TVKDeviceFlowDecision).
//
// The screen owns the tiles; it tells the model how many objects the row holds and shows, and
// follows the model's signals (devices found and lost, searches stopped, the panel, the alert).
//
// Main thread only. Shares the discovery manager and the web-setup manager a decision handed
// out; owns the typed-address searcher, the timers, the flow decision's probe and the decision
// still waiting (at most one); it is the manager's and the searcher's delegate while it listens.
#pragma once

#include "discovery/manager/TVKDeviceDiscoveryManager.h"
#include "discovery/typedaddress/TVKNotPublishedPrinterSearcher.h"
#include "screens/context/TVKModelContext.h"
#include "screens/setup/model/TVKDeviceFlowDecision.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace pravon {

class TVKNimboSetupManager;

class TVKSelectPrinterModel : public QObject,
                              public TVKDeviceDiscoveryManagerDelegate,
                              public TVKNotPublishedPrinterSearcherDelegate {
    Q_OBJECT
public:
    enum State { ListMode = 0, AddressSearch = 1, AddressSearchFinished = 2 };
    enum class SearchTimer { None, Running, Fired };

    struct Timing {
        std::chrono::milliseconds searchInterval{30000};
        std::chrono::milliseconds notFoundInterval{5000};
        Seconds probeTimeLimit = TVKDeviceFlowDecision::DefaultProbeTimeLimit;
    };
    static constexpr int NotFoundCycles = 6;

    // What the panel below the tiles shows.
    struct PanelInput {
        State state = ListMode;
        bool improperAddress = false;
        qsizetype devicesShown = 0;
        bool searchBarShown = false;
        SearchTimer searchTimer = SearchTimer::None;
        QString searchText;
    };
    struct Panel {
        bool progressShown = false;
        QString progress;
        bool titleShown = false; // title and description
        QString title;
        QString description;
        bool busy = false;
        bool startsSearchTimer = false;  // "Searching..." with no timer yet
        bool stopsSearchTimer = false;   // devices shown in list mode
        bool sendsNotFoundEvent = false; // the search timer has fired with nothing shown
        bool visible() const { return progressShown || titleShown; }
        bool operator==(const Panel &) const = default;
    };
    static Panel messagePanel(const PanelInput &input);

    // A device of the list mode is shown while the text is empty, or when its name or location
    // contains it (ignoring case); a placeholder device always. In states 1 and 2 only devices
    // found by typed-address searches are shown. A null device (not a device) is always shown.
    bool isShown(const ITVKPrinter *device) const;

    // The three searches of discovery. When one stops, the manager reports no single losses:
    // the screen takes away the tiles of the devices that went with it.
    enum class Search { Wireless, USB, Network };
    // Whether the tile of `device` goes when `search` stops: the devices in Wi-Fi setup mode go
    // with the Wi-Fi search, the USB devices with the USB search, the network devices and the
    // devices found at a typed address with the network search. A placeholder device goes with
    // none.
    static bool tileGoesWithSearch(Search search, const ITVKPrinter &device);

    // The search menu for a non-empty text: "Devices matching ..." and, when a device address can
    // be made of the text, the address search item.
    static QStringList searchMenuItems(const QString &text);
    // Not empty and an IPv4 or IPv6 address.
    static bool isIPAddress(const QString &text);

    TVKSelectPrinterModel(TVKModelContext &context,
                          std::shared_ptr<TVKDeviceDiscoveryManager> discoveryManager,
                          QObject *parent = nullptr);
    TVKSelectPrinterModel(TVKModelContext &context,
                          std::shared_ptr<TVKDeviceDiscoveryManager> discoveryManager, Timing timing,
                          QObject *parent = nullptr);
    ~TVKSelectPrinterModel() override;

    QString title() const;
    QString placeHolderText() const;
    QString unconfiguredPrinterTitle() const;
    QString cancelButtonTitle() const;
    QString descriptionText() const; // with "<b>" markers
    QString notFoundAlertMessage() const;
    QString notFoundAlertInformativeText() const;

    const std::shared_ptr<TVKDeviceDiscoveryManager> &discoveryManager() const { return discoveryManager_; }
    State state() const { return state_; }
    void setState(State state);
    QString searchPattern() const { return searchPattern_; }
    // The user typed: back to list mode; the search timer restarts for a text and stops without.
    void setSearchPattern(const QString &pattern);
    bool isSearchVisible() const { return searchVisible_; }
    void setSearchVisible(bool visible);
    bool isSearching() const { return searcher_ != nullptr; }
    bool isImproperIPAddressEntered() const { return improperIPAddressEntered_; }
    SearchTimer searchTimerState() const;
    bool isNotFoundTimerRunning() const { return notFoundTimer_.isActive(); }
    int printerNotFoundCyclesLeft() const { return notFoundCyclesLeft_; }
    const QList<std::shared_ptr<ITVKPrinter>> &discoveredPrinters() const { return discoveredPrinters_; }
    // The device recorded for a search text (lower-cased key).
    std::shared_ptr<ITVKPrinter> foundPrinter(const QString &text) const;
    void clearFoundPrinters() { foundPrinters_.clear(); }

    // What the screen tells: how many objects the row holds and shows (sorted and filtered).
    void setObjectCounts(std::function<qsizetype()> all, std::function<qsizetype()> arranged);
    // Seams: whether the computer is connected (the manager's answer by default) and the
    // web-setup start the flow decision asks for (by default the context's managers cache starts
    // one; a seam starts none the model could keep). Typed addresses are searched with the
    // context's address searcher, and the flow decision's probe is the context's (made on the
    // first decision; without one the decision has no product configuration).
    void setConnectedTest(std::function<bool()> test) { connectedTest_ = std::move(test); }
    void setWebSetupStarter(TVKDeviceFlowDecision::WebSetupStarter starter) { webSetupStarter_ = std::move(starter); }

    // The message panel for the present values; applies its timer effects and sends its
    // "DeviceNotFound" event, then announces panelChanged.
    Panel updateDiscoveryProgress();
    Panel currentPanel() const;

    // Discovery: become the manager's delegate and answer the devices found so far.
    QList<std::shared_ptr<ITVKPrinter>> beginListening();
    void stopListening();
    void startNotFoundTimer();
    void cancelNotFoundTimer();
    void startSearchTimer();
    void stopSearchTimer();
    void startAddressSearch();
    void stopAddressSearch();

    // Continue's one rule, for the button, Return or Enter on a tile, a double click and the
    // restore of a setup stage alike: it goes on with a device, and not while a decision runs.
    bool canContinueWith(const ITVKPrinter *device) const { return device && !deciding_; }
    // A flow decision runs (the spinner shows, Continue is off); decidingChanged tells.
    bool isDeciding() const { return deciding_; }
    // The flow decision for a device, reported to `done` once it is in, on a later turn of the
    // event loop; when it names a screen, the caller makes it. Refused (false, nothing reported)
    // where canContinueWith refuses the device. A model released first, or a decision
    // cancelled, reports nothing (and starts no web setup).
    bool makeDecisionForFurtherDeviceSetup(const std::shared_ptr<ITVKPrinter> &device,
                                           std::function<void(const TVKDeviceFlowDecision::Outcome &)> done);
    // The decision still waiting, if any, ends here unheard (the screen that asked for it is
    // left); Continue's rule lets the next one run.
    void cancelDecision();
    // A next screen was made: the model stops listening and discovery stops.
    void leaveForNextScreen();
    // The web-setup manager the last decision handed out (handed to the setup session), or
    // null; each decision replaces it.
    const std::shared_ptr<TVKNimboSetupManager> &setupManager() const { return setupManager_; }
    // The screen for the handed-out manager could not be made: the manager is shut down.
    void abandonSetupManager();
    // The selection shows again: the setup session's manager (of an earlier walk) is shut down
    // and the session no longer holds it.
    void shutDownCurrentSetupManager();
    // The usage event of a confirmed choice.
    void trackDeviceSelection(const std::shared_ptr<ITVKPrinter> &device);

    // TVKDeviceDiscoveryManagerDelegate
    void deviceDiscoveryManagerDidStopWirelessBrowser(TVKDeviceDiscoveryManager &) override;
    void deviceDiscoveryManagerDidStopUSBBrowser(TVKDeviceDiscoveryManager &) override;
    void deviceDiscoveryManagerDidStopNetworkBrowser(TVKDeviceDiscoveryManager &) override;
    void deviceDiscoveryManagerDidFoundDevice(TVKDeviceDiscoveryManager &, const TVKDiscoveredPrinterRef &device) override;
    void deviceDiscoveryManagerDidLostDevice(TVKDeviceDiscoveryManager &, const TVKDiscoveredPrinterRef &device) override;
    // TVKNotPublishedPrinterSearcherDelegate
    void notPublishedPrinterSearcherDidFindPrinter(TVKNotPublishedPrinterSearcher &searcher,
                                                   const std::optional<Error> &error) override;

signals:
    void deviceFound(const std::shared_ptr<ITVKPrinter> &device);
    void deviceLost(const std::shared_ptr<ITVKPrinter> &device);
    // A search of discovery stopped: the screen removes the tiles tileGoesWithSearch names.
    void searchStopped(TVKSelectPrinterModel::Search search);
    // A device found for a search text replaces the earlier one of that text.
    void searchResultReplaced(const std::shared_ptr<ITVKPrinter> &previous, const std::shared_ptr<ITVKPrinter> &device);
    void filterChanged();
    void panelChanged();
    void decidingChanged();
    void searchMenuRequested(const QStringList &items);
    void searchMenuClosed();
    void presentNotFoundAlert();
    void closeNotFoundAlert();
    // After a typed-address search: select the first tile on the next turn of the event loop.
    void selectFirstTileRequested();

private:
    void notFoundTimerTicked();
    void searchTimerFired();
    void sendUsageEvent(const QString &category, const QString &action, const QString &label,
                        std::int64_t value = -1);
    void dispatchUsageEvents();

    TVKModelContext &context_;
    std::shared_ptr<TVKDeviceDiscoveryManager> discoveryManager_;
    Timing timing_;
    State state_ = ListMode;
    QString searchPattern_;
    bool searchVisible_ = false;
    bool improperIPAddressEntered_ = false;
    bool listening_ = false;
    bool deciding_ = false;
    QList<std::shared_ptr<ITVKPrinter>> discoveredPrinters_;
    QHash<QString, std::shared_ptr<ITVKPrinter>> foundPrinters_;
    std::shared_ptr<TVKNotPublishedPrinterSearcher> searcher_;
    QTimer searchTimer_;
    bool searchTimerExists_ = false;
    QTimer notFoundTimer_;
    int notFoundCyclesLeft_ = NotFoundCycles;
    std::function<qsizetype()> allObjects_;
    std::function<qsizetype()> arrangedObjects_;
    std::function<bool()> connectedTest_;
    std::shared_ptr<ITVKProductConfigurationProbe> probe_;
    TVKDeviceFlowDecision::WebSetupStarter webSetupStarter_;
    std::shared_ptr<TVKNimboSetupManager> setupManager_;
    // The receiver of the decision still waiting (a child of the model; deleted, it ends it).
    QPointer<QObject> decision_;
};

} // namespace pravon
