// The stored descriptor: name, result class, cache flag, time-out, retries and pause. It has no
// path (the path of this base answers code 2) and no dependencies. Immutable; any thread.
#pragma once

#include "devicekit/vesk/IVKVeskOperationDescriptor.h"

namespace pravon {

class VKVeskBaseOperationDescriptor : public virtual IVKVeskOperationDescriptor {
public:
    VKVeskBaseOperationDescriptor(QString operationName, const VKClass *resultClass, bool cacheSupported,
                                  Seconds connectionTimeout, quint64 maxRetriesCount, Seconds timeoutBetweenRetries);

    Result<QString> URLPathForOperation(VKVeskAccessOperation &operation) const override;
    QString operationName() const override { return operationName_; }
    QStringList operationDependencies() const override { return {}; }
    const VKClass *resultClass() const override { return resultClass_; }
    bool isCacheSupported() const override { return cacheSupported_; }
    Seconds connectionTimeout() const override { return connectionTimeout_; }
    quint64 maxRetriesCount() const override { return maxRetriesCount_; }
    Seconds timeoutBetweenRetries() const override { return timeoutBetweenRetries_; }

private:
    const QString operationName_;
    const VKClass *const resultClass_;
    const bool cacheSupported_;
    const Seconds connectionTimeout_;
    const quint64 maxRetriesCount_;
    const Seconds timeoutBetweenRetries_;
};

} // namespace pravon
