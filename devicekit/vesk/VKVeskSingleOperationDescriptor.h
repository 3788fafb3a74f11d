// A request of one fixed path. Without a name it is named "VKVeskSingleOperation:<path>-<class>"
// ("Default" without a result class). Immutable; any thread.
#pragma once

#include "devicekit/vesk/VKVeskBaseOperationDescriptor.h"

namespace pravon {

class VKVeskSingleOperationDescriptor : public VKVeskBaseOperationDescriptor {
public:
    VKVeskSingleOperationDescriptor(const QString &operationName, QString path, const VKClass *resultClass,
                                    bool cacheSupported, Seconds connectionTimeout, quint64 maxRetriesCount,
                                    Seconds timeoutBetweenRetries);

    static QString defaultNameForPath(const QString &path, const VKClass *resultClass);
    Result<QString> URLPathForOperation(VKVeskAccessOperation &operation) const override { return path_; }
    const QString &path() const { return path_; }

private:
    const QString path_;
};

} // namespace pravon
