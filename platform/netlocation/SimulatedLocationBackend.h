// Network locations in memory for tests: one Wi-Fi interface (or none), its profiles with their
// IPv4 methods, the active one, and scripted outcomes: the authorization's answer (which may be
// held until released or cancelled, as a prompt the user has not answered yet) and failures of
// adding, activating (by profile id) and deleting profiles. Every call is recorded by name.
//
// Threads: any (one lock); a held authorization blocks its caller until released or cancelled.
// Owns: the simulated state.
#pragma once

#include "platform/netlocation/INetworkLocationBackend.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QStringList>
#include <condition_variable>
#include <mutex>

namespace pravon {

class SimulatedLocationBackend : public INetworkLocationBackend {
public:
    explicit SimulatedLocationBackend(QString interfaceName = QStringLiteral("wlan0"));

    Result<QString> wifiInterfaceName() override;
    LocationAuthorization authorize(const QString &cancellationId) override;
    void cancelAuthorization(const QString &cancellationId) override;
    std::optional<NetworkProfile> activeProfile(const QString &interfaceName) override;
    Result<NetworkProfile> addTemporaryProfile(const QString &interfaceName, const QString &name,
                                               const QByteArray &ssid) override;
    Status activateProfile(const NetworkProfile &profile, const QString &interfaceName) override;
    Status deleteProfile(const NetworkProfile &profile) override;
    std::optional<QString> ipv4Method(const QString &interfaceName) override;

    // Scripting. A saved profile of the user's, active when `active`.
    NetworkProfile addSavedProfile(const QString &id, const QByteArray &ssid, const QString &ipv4Method, bool active);
    void setAuthorization(LocationAuthorization outcome);
    // Holds authorize() until releaseAuthorization() or its cancellation.
    void holdAuthorization();
    void releaseAuthorization();
    bool isAuthorizationWaiting() const;
    void setAddFailure(bool fail);
    void setActivationFailure(const QString &profileId, bool fail);
    void setDeleteFailure(bool fail);
    // An unreadable service: wifiInterfaceName() fails.
    void setServiceFailure(bool fail);

    struct ProfileState {
        NetworkProfile profile;
        QString ipv4Method;
        bool inMemory = false;
    };
    QList<ProfileState> profiles() const;
    std::optional<NetworkProfile> active() const;
    QStringList calls() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable authorizationChanged_;
    QString interfaceName_;
    QList<ProfileState> profiles_;
    std::optional<QString> activePath_;
    LocationAuthorization authorization_ = LocationAuthorization::Authorized;
    bool holding_ = false;
    bool waiting_ = false;
    QSet<QString> cancelled_;
    bool addFails_ = false;
    QSet<QString> activationFailures_;
    bool deleteFails_ = false;
    bool serviceFails_ = false;
    int nextPath_ = 0;
    QStringList calls_;
};

} // namespace pravon
