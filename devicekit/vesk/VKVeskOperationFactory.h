// The registry of a session's named requests (GET descriptors and PUT descriptors, the first
// registration of a name wins) and the maker of access operations, registered or not.
// Thread: the session's (main) thread. Owns the registered descriptors.
#pragma once

#include "devicekit/vesk/IVKPostDataVeskOperationDescriptor.h"
#include "devicekit/vesk/IVKPutDataVeskOperationDescriptor.h"
#include "devicekit/vesk/VKVeskAccessOperation.h"

#include <QHash>

namespace pravon {

class VKVeskOperationFactory {
public:
    static constexpr Seconds kConnectionTimeout{20.0};
    static constexpr Seconds kTimeoutBetweenRetries{2.0};
    static constexpr quint64 kSingleRetries = 2;
    static constexpr quint64 kDefaultRetries = 3;

    // Each answers the name when it was new, a null string when it is null or already taken.
    QString registerSingleDataAccessOperation(const QString &name, const QString &path, const VKClass *resultClass,
                                              quint64 retriesCount, bool cacheSupported);
    QString registerSingleDataAccessOperation(const QString &name, const QString &path, const VKClass *resultClass,
                                              bool cacheSupported);
    QString registerDependentDataAccessOperation(const QString &name, const QStringList &dependencies,
                                                 const QString &pathExpression, const VKClass *resultClass,
                                                 bool cacheSupported);
    QString registerDataAccessOperation(const IVKVeskOperationDescriptorRef &descriptor);
    QString registerPutDataOperation(const std::shared_ptr<IVKPutDataVeskOperationDescriptor> &descriptor);
    // Whether a GET descriptor is registered under the name.
    bool isOperationRegisteredForName(const QString &name) const;
    void unregisterAllRequests();

    // A GET operation for a GET descriptor of the name, else a PUT operation for a PUT
    // descriptor of the name, else null.
    VKVeskAccessOperationRef instantiateOperationRegisteredWithName(
        const QString &name, const std::shared_ptr<VKURLAuthenticationManager> &manager,
        const VKVeskResolvingContextRef &context) const;
    VKVeskAccessOperationRef instantiateUnregisteredSingleDataAccessOperation(
        const QString &path, const VKClass *resultClass, const std::shared_ptr<VKURLAuthenticationManager> &manager,
        const VKVeskResolvingContextRef &context) const;
    VKVeskAccessOperationRef instantiateUnregisteredDataAccessOperation(
        const IVKVeskOperationDescriptorRef &descriptor, const std::shared_ptr<VKURLAuthenticationManager> &manager,
        const VKVeskResolvingContextRef &context) const;
    VKVeskAccessOperationRef instantiateUnregisteredPutDataOperation(
        const IVKVeskOperationDescriptorRef &descriptor, const std::shared_ptr<VKURLAuthenticationManager> &manager,
        const VKVeskResolvingContextRef &context) const;
    VKVeskAccessOperationRef instantiateUnregisteredPostDataOperation(
        const IVKVeskOperationDescriptorRef &descriptor, const std::shared_ptr<VKURLAuthenticationManager> &manager,
        const VKVeskResolvingContextRef &context) const;
    VKVeskAccessOperationRef instantiateUnregisteredPutDataOperation(
        const QString &path, const QByteArray &data, const std::shared_ptr<VKURLAuthenticationManager> &manager,
        const VKVeskResolvingContextRef &context) const;

    static QString defaultSingleOperationNameForPath(const QString &path, const VKClass *resultClass);

    const QHash<QString, IVKVeskOperationDescriptorRef> &registeredAccessOperations() const { return access_; }
    const QHash<QString, IVKVeskOperationDescriptorRef> &registeredPutOperations() const { return put_; }

private:
    QHash<QString, IVKVeskOperationDescriptorRef> access_;
    QHash<QString, IVKVeskOperationDescriptorRef> put_;
};

} // namespace pravon
