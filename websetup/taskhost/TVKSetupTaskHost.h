// The host the setup-task plug-ins talk to, one per device setup: the host attributes (built on
// first read from the program's settings and the usage consents of that moment), the device
// attributes kept per device URI, the pending asynchronous attribute requests (completed, newest
// first, inside the set call that brings their last name), and the plug-ins' usage events, sent
// as "PrinterSetup" events and dispatched at once ("SetupError" also records the network
// settings).
//
// The web-setup service's client secret is handed to the plug-ins as the host attribute
// "NimboClientSecret" and nowhere else: the host's log lines, its description and the usage
// events it sends carry "<secret>" in its place, and the host registers it with the program's
// log (LogSecrets), which writes no line that holds it, whoever logs the plug-ins' texts.
//
// Threads: the main thread only; no locks. Owns: its tables and pending requests.
#pragma once

#include "websetup/taskhost/IKytoTaskHost.h"
#include "websetup/taskhost/TVKTaskHostAttributeRequestHandler.h"

#include <QVariantMap>
#include <memory>
#include <optional>
#include <vector>

namespace pravon {

class ITVKUsageTracker;
class UserDefaults;

class TVKSetupTaskHost : public IKytoTaskHost {
public:
    static inline const QString UsageCategory = QStringLiteral("PrinterSetup");
    static inline const QString SetupErrorAction = QStringLiteral("SetupError");
    static inline const QString ClientIdentifierKey = QStringLiteral("NimboClientIdentifier");
    static inline const QString ClientSecretKey = QStringLiteral("NimboClientSecret");
    static inline const QString RedactedSecret = QStringLiteral("<secret>");

    // The web-setup service's client: settings of the program, 32 lowercase hexadecimal digits.
    struct ServiceClient {
        QString identifier;
        QString secret;
    };
    struct Setup {
        ServiceClient serviceClient;
        // The usage tracker (may answer null: no events, consents read as off).
        std::function<ITVKUsageTracker *()> usageTracker;
        // Records the network settings for an error event (the network-settings tracker).
        std::function<void(const QString &eventName)> trackNetworkSettings;
        // The control kit's fonts and colour for the plug-ins' views (none without widgets).
        std::function<QVariantMap()> styleAttributes;
        // The program's identifier and short version (the main bundle's when empty).
        QString name;
        QString version;
    };

    explicit TVKSetupTaskHost(Setup setup);
    ~TVKSetupTaskHost() override;
    TVKSetupTaskHost(const TVKSetupTaskHost &) = delete;
    TVKSetupTaskHost &operator=(const TVKSetupTaskHost &) = delete;

    // The service client from the user's settings (the keys above); a value that is not 32
    // lowercase hexadecimal digits is left out, and the warning never shows it.
    static ServiceClient serviceClientFromSettings(const UserDefaults &settings);
    // "#device-attr:<name>; URI=<uri>"; empty when the name or the URI is.
    static QString deviceAttributeKey(const QString &name, const QString &uri);
    static QStringList supportedAsyncHostAttributes();
    static QStringList supportedAsyncDeviceAttributes();

    bool shouldGetPrintingProtocolsSupportInfo() const { return shouldGetPrintingProtocolsSupportInfo_; }
    void setShouldGetPrintingProtocolsSupportInfo(bool value) { shouldGetPrintingProtocolsSupportInfo_ = value; }

    QVariant attributeForName(const QString &name) override;
    QVariant deviceAttributeForName(const QString &name, const QString &uri) const override;
    QString startLoadingDeviceAttributes(const QStringList &names, const QString &uri,
                                         AttributeCompletion completion) override;
    void cancelLoadingDeviceAttributes(const QString &identifier) override { cancelLoadingAttributes(identifier); }
    void setDeviceAttribute(const QVariant &value, const QString &name, const QString &uri) override;
    void removeDeviceAttribute(const QString &name, const QString &uri) override;
    QString name() override;
    QString version() override;
    QString startLoadingAttributes(const QStringList &names, AttributeCompletion completion) override;
    void cancelLoadingAttributes(const QString &identifier) override;
    void setAttribute(const QVariant &value, const QString &name) override;
    void removeAttribute(const QString &name) override;
    void trackPrinterSetupAction(const QString &action, const QString &parameters) override;

    // Whether the attribute is "not available" (stored as such), as opposed to not known yet.
    bool isAttributeNotAvailable(const QString &name);
    bool isDeviceAttributeNotAvailable(const QString &name, const QString &uri) const;
    std::size_t pendingRequestCount() const { return attributeRequests_.size(); }
    // Every table and pending request, for logs; the secret is never in it.
    QString description();
    // The text with the client secret replaced.
    QString redacted(const QString &text) const;

private:
    using Attribute = TVKTaskHostAttributeRequestHandler::Attribute;
    QMap<QString, Attribute> &attributes();
    QString startLoading(const QStringList &names, const QString &uri, bool device, AttributeCompletion completion);
    void offer(const Attribute &value, const QString &name, const std::optional<QString> &uri);

    Setup setup_;
    bool shouldGetPrintingProtocolsSupportInfo_ = false;
    std::optional<QMap<QString, Attribute>> attributes_;
    QMap<QString, Attribute> deviceAttributes_;
    std::vector<std::unique_ptr<TVKTaskHostAttributeRequestHandler>> attributeRequests_;
};

} // namespace pravon
