// What one Vesk request is: its name (unique in a session), the requests it depends on, how its
// resource path is found, the result class that reads its body, whether its result may be
// cached, its connection time-out, how often a transport failure is retried and the pause
// between retries. Descriptors are immutable after creation; any thread may read them.
// A descriptor may also monitor: respondsToMonitoring() true makes the retry rule ask
// continueMonitoringForResult() (no descriptor of the program monitors).
#pragma once

#include "devicekit/xml/VKClass.h"
#include "devicekit/xml/VKObject.h"
#include "platform/foundation/Duration.h"
#include "platform/foundation/Error.h"

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace pravon {

class VKVeskAccessOperation;

class IVKVeskOperationDescriptor {
public:
    virtual ~IVKVeskOperationDescriptor() = default;

    // The resource path relative to the base URL; a null string when there is none (the error,
    // when there is one, is the operation's).
    virtual Result<QString> URLPathForOperation(VKVeskAccessOperation &operation) const = 0;
    virtual QString operationName() const = 0;
    virtual QStringList operationDependencies() const = 0;
    // Null when the body is not needed.
    virtual const VKClass *resultClass() const = 0;
    virtual bool isCacheSupported() const = 0;
    virtual Seconds connectionTimeout() const = 0;
    virtual quint64 maxRetriesCount() const = 0;
    virtual Seconds timeoutBetweenRetries() const = 0;

    // Monitoring (optional).
    virtual bool respondsToMonitoring() const { return false; }
    virtual bool continueMonitoringForResult(const VKObjectPtr &result, const std::optional<Error> &error) {
        return false;
    }
    virtual void setReachRetryTimeout(bool reached) {}
};

using IVKVeskOperationDescriptorRef = std::shared_ptr<IVKVeskOperationDescriptor>;

} // namespace pravon
