// What the setup-task plug-ins may ask of their host: host attributes (about the program) and
// device attributes (per device URI), each a value, "not available" or "not known yet" (no
// entry); asynchronous requests for attributes not known yet; and usage events of the setup.
// Getters answer an invalid QVariant both for "not available" and for "not known yet".
// A device URI is its text, compared exactly (no URL parsing or normalising).
// Threads: the main thread only. The host outlives every plug-in object that holds it.
#pragma once

#include "platform/foundation/Error.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

namespace pravon {

class IKytoTaskHost {
public:
    // The failed names of a request: code 9 not available, code 10 not supported (domain
    // "com.qz.kyto"). A name missing from them has a value, read with the getter.
    using AttributeResults = QMap<QString, Error>;
    using AttributeCompletion = std::function<void(const AttributeResults &)>;

    virtual ~IKytoTaskHost() = default;

    virtual QVariant attributeForName(const QString &name) = 0;
    virtual QVariant deviceAttributeForName(const QString &name, const QString &uri) const = 0;
    // The request's identifier while names are pending; an empty string when the completion
    // already ran (before this call returned) or nothing was started.
    virtual QString startLoadingDeviceAttributes(const QStringList &names, const QString &uri,
                                                 AttributeCompletion completion) = 0;
    virtual void cancelLoadingDeviceAttributes(const QString &identifier) = 0;
    // An invalid value stores "not available".
    virtual void setDeviceAttribute(const QVariant &value, const QString &name, const QString &uri) = 0;
    virtual void removeDeviceAttribute(const QString &name, const QString &uri) = 0;
    virtual QString name() = 0;
    virtual QString version() = 0;
    virtual QString startLoadingAttributes(const QStringList &names, AttributeCompletion completion) = 0;
    virtual void cancelLoadingAttributes(const QString &identifier) = 0;
    virtual void setAttribute(const QVariant &value, const QString &name) = 0;
    virtual void removeAttribute(const QString &name) = 0;
    virtual void trackPrinterSetupAction(const QString &action, const QString &parameters) = 0;
};

} // namespace pravon
