// The thin layer over the computer's Wi-Fi radio (IWifiBackend): powers it on and off, scans
// (all networks or one name), joins and leaves networks, remembers the last power state and
// network name read, tells its delegate when either changes, and turns the backend's failures
// into the Wi-Fi error domain.
//
// Threads: used by one thread at a time (the Wi-Fi browser's serial queue); the delegate is
// called on that thread. Owns: the backend.
#pragma once

#include "netconfig/wifi/TVKWirelessNetwork.h"
#include "platform/foundation/Error.h"
#include "platform/wifi/WifiTypes.h"

#include <QList>
#include <memory>
#include <optional>

namespace pravon {

class IWifiBackend;
class TVKWirelessInterface;

class TVKWirelessInterfaceDelegate {
public:
    virtual ~TVKWirelessInterfaceDelegate() = default;
    virtual void wirelessInterfaceDidChangePowerState(TVKWirelessInterface &) {}
    virtual void wirelessInterfaceDidChangeConnection(TVKWirelessInterface &) {}
};

class TVKWirelessInterface {
public:
    static inline const QString ErrorDomain = QStringLiteral("com.qz.tarvik.wireless.network");
    enum ErrorCode {
        ErrorFailed = 1,            // a scan failed, or another failure of the radio
        ErrorNotPermitted = 2,      // the radio's service refused the operation
        ErrorPoweredOff = 3,        // Wi-Fi is off, so no scan is possible
        ErrorCancelled = 4,         // the request was cancelled or the browser is shut down
        ErrorTimedOut = 5,          // the radio's service timed out
        ErrorNoNetwork = 6,         // there is no network to join
        ErrorPassPhraseRefused = 7, // the network did not accept the pass phrase
    };

    // Over the backend's Wi-Fi interface; null when the computer has none.
    static std::shared_ptr<TVKWirelessInterface> interface(std::shared_ptr<IWifiBackend> backend);
    explicit TVKWirelessInterface(std::shared_ptr<IWifiBackend> backend);

    bool isPowerOn() const { return powerOn_; }
    const QString &name() const { return name_; }
    const std::optional<QString> &ssid() const { return ssid_; }
    // The security mode name of the joined network as last read; "" when unknown.
    const QString &security() const { return security_; }
    void setDelegate(TVKWirelessInterfaceDelegate *delegate) { delegate_ = delegate; }

    Status setPowerState(bool on);
    // With a non-empty name, the networks of that name (compared ignoring case); without, the
    // networks with a name. Error 3 while powered off, 1 when the scan fails.
    Result<QList<TVKWirelessNetworkPtr>> scanForAvailableNetworksWithName(const std::optional<QString> &name);
    // Success at once when the last read network name is the network's. A profile the join has
    // to make lives as `lifetime` says.
    Status associateToNetwork(const TVKWirelessNetworkPtr &network, const std::optional<QString> &password,
                              WifiProfileLifetime lifetime = WifiProfileLifetime::Saved);
    void disassociate();
    bool updatePowerState();
    std::optional<QString> updateConnection();
    // The pass phrase the radio's service has stored for the network (a secret of the log from
    // then on); nullopt when none.
    std::optional<QString> storedPassword(const TVKWirelessNetwork &network) const;

    // An error of the backend's domain as a Wi-Fi error (2 not permitted, 5 timed out, else 1),
    // the backend's error under the underlying-error key.
    static Error errorWithBackendError(const Error &error);
    static Error errorWithCode(int code);
    static TVKWirelessScanRecord scanRecordOfAccessPoint(const WifiAccessPoint &accessPoint);

private:
    const std::shared_ptr<IWifiBackend> backend_;
    bool powerOn_ = false;
    QString name_;
    std::optional<QString> ssid_;
    QString security_;
    TVKWirelessInterfaceDelegate *delegate_ = nullptr;
};

} // namespace pravon
