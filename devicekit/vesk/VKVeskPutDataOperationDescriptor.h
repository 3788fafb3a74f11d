// A PUT of fixed data to a fixed path, without result class or caching. Without a name it is
// named "VKVeskPutDataOperation:<path>-<n>" with the next value of a process-wide counter
// (the first name carries 1), so two such writes never join each other. Immutable; any thread.
#pragma once

#include "devicekit/vesk/IVKPutDataVeskOperationDescriptor.h"
#include "devicekit/vesk/VKVeskBaseOperationDescriptor.h"

namespace pravon {

class VKVeskPutDataOperationDescriptor : public VKVeskBaseOperationDescriptor,
                                         public IVKPutDataVeskOperationDescriptor {
public:
    VKVeskPutDataOperationDescriptor(const QString &operationName, QString path, QByteArray data,
                                     Seconds connectionTimeout, quint64 maxRetriesCount, Seconds timeoutBetweenRetries);

    static QString generateNameForPath(const QString &path);
    Result<QString> URLPathForOperation(VKVeskAccessOperation &operation) const override { return path_; }
    Result<std::optional<VKVeskBody>> dataToPutForOperation(VKVeskAccessOperation &operation) override;
    const QString &path() const { return path_; }
    const QByteArray &data() const { return data_; }

private:
    const QString path_;
    const QByteArray data_;
};

} // namespace pravon
