// The search for a device of the maker at an address or host name the user typed. A name is
// resolved (the system's resolver; a name the host database does not know is asked for with a
// NetBIOS name query); then each candidate address is asked for its product configuration over
// Vesk and for its IPP attributes, until one names its model. The searcher reports once: a
// TVKNotPublishedPrinter, no printer when no candidate was left, or an error, wrapped in
// ErrorDomain code 1 when the typed text is an IP address outside the subnets of this machine's
// Ethernet-class and Wi-Fi interfaces (host names and IPv6 link-local addresses are never judged
// so).
//
// The Vesk step of each candidate has a time limit (the setting VeskTimeLimitKey, seconds,
// default 30): a host that accepts the connection and never answers ends that step with a
// time-out error instead of holding the search forever.
//
// Threads: main thread. The name look-up runs on a global queue and returns to the main queue;
// every other report (resolver, engine, socket, IPP client, timer) arrives on the main thread.
// Owns the resolver, the engine, the IPP client, the socket and the time-limit timer while they
// run; the delegate is not owned (its holder clears it before releasing the searcher). After
// cancel() the delegate hears nothing.
#pragma once

#include "platform/foundation/Duration.h"
#include "platform/foundation/Error.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <atomic>
#include <memory>
#include <optional>

namespace pravon {

class RunLoopTimer;
class TVKIPPClient;
class TVKIPPDeviceData;
class TVKInterfaceProvider;
class TVKNotPublishedPrinter;
class TVKNotPublishedPrinterSearcher;
class TVKUDPSocket;
class TVKVeskEngine;
class VKHostNameResolver;

class TVKNotPublishedPrinterSearcherDelegate {
public:
    virtual ~TVKNotPublishedPrinterSearcherDelegate() = default;
    // The search's one report: with no error, searcher.printer() is the device found, or null
    // when no candidate address was left to ask.
    virtual void notPublishedPrinterSearcherDidFindPrinter(TVKNotPublishedPrinterSearcher &searcher,
                                                           const std::optional<Error> &error) = 0;
};

class TVKNotPublishedPrinterSearcher : public std::enable_shared_from_this<TVKNotPublishedPrinterSearcher> {
public:
    static inline const QString ErrorDomain = QStringLiteral("com.qz.notPublishedPrinterSearcherErrorDomain");
    enum ErrorCode { AddressOutsideSubnet = 1 };
    // Vesk answered without a model name (code 1 of the Vesk engine's domain).
    static constexpr int IncompleteDataCode = 1;

    static inline const QString VeskTimeLimitKey = QStringLiteral("TypedAddressVeskTimeLimit");
    static constexpr Seconds DefaultVeskTimeLimit{30.0};
    static constexpr quint16 DefaultNetBIOSPort = 137;
    static constexpr qint64 NetBIOSRetriesCount = 10;
    static constexpr double NetBIOSRetriesTimeout = 2.0;
    static constexpr qint64 IPPPort = 631;
    static constexpr Seconds IPPTimeout{10.0};
    // Attempts at a candidate's first Vesk request (its discovery tree), the engine's usual number.
    static constexpr quint64 DefaultVeskDiscoveryAttempts = 10;
    static inline const QString DefaultIPPQueue = QStringLiteral("/ipp/print");

    // What the search uses of this machine; the defaults are the machine's own.
    struct Environment {
        // The local interfaces of the subnet test (the machine's list when null).
        std::shared_ptr<TVKInterfaceProvider> interfaces;
        // Where the NetBIOS query is broadcast, and the wait before each of its resends.
        quint16 netBIOSPort = DefaultNetBIOSPort;
        double netBIOSRetriesTimeout = NetBIOSRetriesTimeout;
        // How often a candidate that refuses or drops the connection is asked for its discovery
        // tree (with the engine's pause between attempts).
        quint64 veskDiscoveryAttempts = DefaultVeskDiscoveryAttempts;
    };

    static std::shared_ptr<TVKNotPublishedPrinterSearcher> make(const QString &address);
    static std::shared_ptr<TVKNotPublishedPrinterSearcher> make(const QString &address, Environment environment);
    ~TVKNotPublishedPrinterSearcher();
    TVKNotPublishedPrinterSearcher(const TVKNotPublishedPrinterSearcher &) = delete;
    TVKNotPublishedPrinterSearcher &operator=(const TVKNotPublishedPrinterSearcher &) = delete;

    // Whether baseURLFromAddress can make a URL of the text (the only texts worth a search).
    static bool isPatternValid(const QString &address);
    // "http://<text>/" with the text as host (IPv6 bracketed, a zone escaped); nullopt when the
    // text can be no host.
    static std::optional<QUrl> baseURLFromAddress(const QString &address);
    // Whether the numeric address (brackets and zone allowed) lies in the subnet of an
    // Ethernet-class or Wi-Fi interface of this machine (of `interfaces` when given).
    static bool isIPAddressRangeValid(const QString &address);
    static bool isIPAddressRangeValid(const QString &address, const TVKInterfaceProvider &interfaces);

    // The Vesk step's time limit from the settings (the default for a missing or non-positive
    // value).
    static Seconds veskTimeLimit();

    // Starts once: nothing without an address, while a candidate is asked, or after cancel().
    void startSearching();
    // Stops every step; the delegate hears nothing afterwards.
    void cancel();
    // True while a candidate address is being asked.
    bool isSearching() const;
    bool isCancelled() const { return cancelled_; }

    const QString &address() const { return address_; }
    const std::shared_ptr<TVKNotPublishedPrinter> &printer() const { return printer_; }
    TVKNotPublishedPrinterSearcherDelegate *delegate() const { return delegate_; }
    void setDelegate(TVKNotPublishedPrinterSearcherDelegate *delegate) { delegate_ = delegate; }
    // The device's addresses as resolved (numeric texts).
    const QSet<QString> &deviceHostIPAddresses() const { return deviceHostIPAddresses_; }

private:
    TVKNotPublishedPrinterSearcher(QString address, Environment environment);

    void performSearch();
    void startResolveHostName();
    void startResolveNBNSHostName();
    void startSearchingForPrinterWithAddress(const QString &address);
    void startSearchingForPrinterWithNextAddress(QStringList candidates);
    void productConfigurationAnswered(const QString &modelName, const QString &modelDescription,
                                      const QString &deviceUUID, const QString &serialNumber,
                                      const std::optional<Error> &error);
    void veskTimeLimitPassed();
    void IPPAnswered(const std::shared_ptr<TVKIPPDeviceData> &data);
    void processVeskResults(const std::shared_ptr<TVKNotPublishedPrinter> &printer, const std::optional<Error> &error);
    void dropCandidateWork();
    void report(const std::optional<Error> &error);
    bool isIPAddressRangeValidHere(const QString &address) const;

    const QString address_;
    const Environment environment_;
    std::atomic<bool> cancelled_{false};
    bool reported_ = false;
    TVKNotPublishedPrinterSearcherDelegate *delegate_ = nullptr;
    std::shared_ptr<TVKNotPublishedPrinter> printer_;
    QSet<QString> deviceHostIPAddresses_;

    std::shared_ptr<VKHostNameResolver> hostNameResolver_;
    std::shared_ptr<TVKUDPSocket> socket_;
    // The candidate being asked, what is left, and its printer and Vesk error so far.
    std::shared_ptr<TVKVeskEngine> VeskEngine_;
    std::shared_ptr<TVKIPPClient> IPPClient_;
    std::shared_ptr<RunLoopTimer> veskTimer_;
    QString candidate_;
    QStringList remainingCandidates_;
    std::shared_ptr<TVKNotPublishedPrinter> candidatePrinter_;
    std::optional<Error> veskError_;
    // Numbers the candidates, so that a late answer about an earlier one is dropped.
    quint64 step_ = 0;
};

} // namespace pravon
