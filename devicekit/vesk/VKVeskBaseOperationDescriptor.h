// The stored descriptor: name, result class, cache flag, time-out, retries and pause. It has no
// path (the path of this base answers code 2) and no dependencies. Immutable; any thread.
#pragma once

#include "devicekit/vesk/IVKVeskOperationDescriptor.h"

namespace pravon {

class VKVeskBaseOperationDescriptor : public virtual IVKVeskOperationDescriptor {
public:
    VKVeskBaseOperationDescriptor(QString operationName, const VKClass *resultClass, bool cacheSupported,
                                  double connectionTimeout, quint64 maxRetriesCount, double timeoutBetweenRetries);

    Result<QString> URLPathForOperation(VKVeskAccessOperation &operation) const override;
    QString operationName() const override { return operationName_; }
    QStringList operationDependencies() const override { return {}; }
    const VKClass *resultClass() const override { return resultClass_; }
    bool isCacheSupported() const override { return cacheSupported_; }
    double connectionTimeout() const override { return connectionTimeout_; }
    quint64 maxRetriesCount() const override { return maxRetriesCount_; }
    double timeoutBetweenRetries() const override { return timeoutBetweenRetries_; }

private:
    const QString operationName_;
    const VKClass *const resultClass_;
    const bool cacheSupported_;
    const double connectionTimeout_;
    const quint64 maxRetriesCount_;
    const double timeoutBetweenRetries_;
};

} // namespace pravon
