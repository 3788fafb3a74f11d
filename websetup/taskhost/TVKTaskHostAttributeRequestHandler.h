// One pending asynchronous attribute request of the setup-task host: the names it still awaits,
// the errors gathered so far (by attribute name: code 9 not available, code 10 not supported),
// the device URI for a device-attribute request (none for a host-attribute request) and the
// completion handler, which runs once with the errors when the last awaited name arrives.
// Threads: the main thread, as the host. Owns: its names, results and handler.
#pragma once

#include "platform/foundation/Error.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <QVariant>
#include <functional>
#include <optional>

namespace pravon {

class TVKTaskHostAttributeRequestHandler {
public:
    using Results = QMap<QString, Error>;
    using CompletionHandler = std::function<void(const Results &)>;
    // An attribute as the host stores it: a value, or none for "not available".
    using Attribute = std::optional<QVariant>;

    static inline const QString ErrorDomain = QStringLiteral("com.qz.kyto");
    static constexpr int NotAvailableCode = 9;
    static constexpr int NotSupportedCode = 10;

    // printerURI: empty for a host-attribute request.
    TVKTaskHostAttributeRequestHandler(QString printerURI, QStringList names, Results results,
                                       CompletionHandler completionHandler);

    const QString &identifier() const { return identifier_; }
    const QString &printerURI() const { return printerURI_; }
    const QStringList &attributeNames() const { return attributeNames_; }
    const Results &results() const { return results_; }
    bool isRequestCompleted() const { return attributeNames_.isEmpty(); }

    // Takes the attribute when this request awaits the name. A device attribute only when the
    // URI is given and equals the request's.
    void handleHostAttribute(const Attribute &value, const QString &name);
    void handleDeviceAttribute(const Attribute &value, const QString &name, const QString &uri);
    // Runs the completion handler with the results.
    void reportResult() const;

private:
    void take(const Attribute &value, const QString &name);

    QString identifier_;
    QString printerURI_;
    QStringList attributeNames_;
    Results results_;
    CompletionHandler completionHandler_;
};

} // namespace pravon
