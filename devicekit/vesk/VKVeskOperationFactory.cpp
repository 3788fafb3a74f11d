/*
 * Keeps two tables of request descriptors by name, one for GET and one for PUT, and makes
 * operations from them or from descriptors passed in directly. The register calls for single and
 * dependent requests build a descriptor and end in registerDataAccessOperation(), which does the
 * insertion. Making an operation changes neither table: each call gives a new operation built on
 * the shared descriptor, together with the caller's authentication manager and resolving context.
 */
#include "devicekit/vesk/VKVeskOperationFactory.h"

#include "devicekit/vesk/VKVeskDataLoadingOperation.h"
#include "devicekit/vesk/VKVeskDependentOperationDescriptor.h"
#include "devicekit/vesk/VKVeskPostDataOperation.h"
#include "devicekit/vesk/VKVeskPutDataOperation.h"
#include "devicekit/vesk/VKVeskPutDataOperationDescriptor.h"
#include "devicekit/vesk/VKVeskSingleOperationDescriptor.h"

namespace pravon {

QString VKVeskOperationFactory::registerSingleDataAccessOperation(const QString &name, const QString &path,
                                                                  const VKClass *resultClass, quint64 retriesCount,
                                                                  bool cacheSupported) {
    // Checked before the descriptor is built, so a refused registration costs nothing and the
    // earlier descriptor stays in place.
    if (name.isNull() || access_.contains(name))
        return {};
    return registerDataAccessOperation(std::make_shared<VKVeskSingleOperationDescriptor>(
        name, path, resultClass, cacheSupported, kConnectionTimeout, retriesCount, kTimeoutBetweenRetries));
}

QString VKVeskOperationFactory::registerSingleDataAccessOperation(const QString &name, const QString &path,
                                                                  const VKClass *resultClass, bool cacheSupported) {
    // Without a count a single request gets 2 retries, while a dependent one gets 3.
    return registerSingleDataAccessOperation(name, path, resultClass, kSingleRetries, cacheSupported);
}

QString VKVeskOperationFactory::registerDependentDataAccessOperation(const QString &name,
                                                                     const QStringList &dependencies,
                                                                     const QString &pathExpression,
                                                                     const VKClass *resultClass, bool cacheSupported) {
    // An empty but non-null name gets past this test and is refused by
    // registerDataAccessOperation().
    if (name.isNull() || access_.contains(name))
        return {};
    return registerDataAccessOperation(std::make_shared<VKVeskDependentOperationDescriptor>(
        name, dependencies, pathExpression, resultClass, cacheSupported, kConnectionTimeout, kDefaultRetries,
        kTimeoutBetweenRetries));
}

// The key is the name the descriptor itself reports, so the tests are made on that name even when
// a caller has already checked its own.
QString VKVeskOperationFactory::registerDataAccessOperation(const IVKVeskOperationDescriptorRef &descriptor) {
    if (!descriptor)
        return {};
    const QString name = descriptor->operationName();
    if (name.isEmpty() || access_.contains(name))
        return {};
    access_.insert(name, descriptor);
    return name;
}

// Looks at the PUT table only, so a name already used for a GET is accepted here. Looking that
// name up later still gives the GET, which hides the PUT until the tables are cleared.
QString VKVeskOperationFactory::registerPutDataOperation(const std::shared_ptr<IVKPutDataVeskOperationDescriptor> &descriptor) {
    if (!descriptor)
        return {};
    const QString name = descriptor->operationName();
    if (name.isEmpty() || put_.contains(name))
        return {};
    // Stored under the general descriptor type; VKVeskPutDataOperation casts it back to the put
    // interface when it needs the body.
    put_.insert(name, descriptor);
    return name;
}

// A name registered only for a PUT answers false, although an operation can be made from it.
bool VKVeskOperationFactory::isOperationRegisteredForName(const QString &name) const {
    return !name.isNull() && access_.contains(name);
}

// Frees the names for new registrations. Only the factory's references go; a descriptor that is
// still held elsewhere lives on.
void VKVeskOperationFactory::unregisterAllRequests() {
    access_.clear();
    put_.clear();
}

VKVeskAccessOperationRef VKVeskOperationFactory::instantiateOperationRegisteredWithName(
    const QString &name, const std::shared_ptr<VKURLAuthenticationManager> &manager,
    const VKVeskResolvingContextRef &context) const {
    if (name.isNull())
        return nullptr;
    // For an unknown name value() gives a null pointer, so the lookup falls through to the PUT
    // table and then to null.
    if (auto descriptor = access_.value(name))
        return std::make_shared<VKVeskDataLoadingOperation>(descriptor, manager, context);
    if (auto descriptor = put_.value(name))
        return std::make_shared<VKVeskPutDataOperation>(descriptor, manager, context);
    return nullptr;
}

// The descriptor goes into no table, so the same path may be used repeatedly. It is made without
// caching and with 3 retries, not the 2 of a registered single request.
VKVeskAccessOperationRef VKVeskOperationFactory::instantiateUnregisteredSingleDataAccessOperation(
    const QString &path, const VKClass *resultClass, const std::shared_ptr<VKURLAuthenticationManager> &manager,
    const VKVeskResolvingContextRef &context) const {
    auto descriptor = std::make_shared<VKVeskSingleOperationDescriptor>(QString(), path, resultClass, false,
                                                                        kConnectionTimeout, kDefaultRetries,
                                                                        kTimeoutBetweenRetries);
    return std::make_shared<VKVeskDataLoadingOperation>(descriptor, manager, context);
}

VKVeskAccessOperationRef VKVeskOperationFactory::instantiateUnregisteredDataAccessOperation(
    const IVKVeskOperationDescriptorRef &descriptor, const std::shared_ptr<VKURLAuthenticationManager> &manager,
    const VKVeskResolvingContextRef &context) const {
    return descriptor ? std::make_shared<VKVeskDataLoadingOperation>(descriptor, manager, context) : nullptr;
}

// Any descriptor is accepted, but only one that implements the put interface supplies a body; with
// another kind the operation's dataToSendForOperation() answers an empty optional.
VKVeskAccessOperationRef VKVeskOperationFactory::instantiateUnregisteredPutDataOperation(
    const IVKVeskOperationDescriptorRef &descriptor, const std::shared_ptr<VKURLAuthenticationManager> &manager,
    const VKVeskResolvingContextRef &context) const {
    return descriptor ? std::make_shared<VKVeskPutDataOperation>(descriptor, manager, context) : nullptr;
}

// POST operations come only from here, as there is no table for them. The descriptor must
// implement the post interface to supply a body.
VKVeskAccessOperationRef VKVeskOperationFactory::instantiateUnregisteredPostDataOperation(
    const IVKVeskOperationDescriptorRef &descriptor, const std::shared_ptr<VKURLAuthenticationManager> &manager,
    const VKVeskResolvingContextRef &context) const {
    return descriptor ? std::make_shared<VKVeskPostDataOperation>(descriptor, manager, context) : nullptr;
}

// The null name makes the descriptor generate its own numbered name, so two writes of the same
// data to one path still have different names.
VKVeskAccessOperationRef VKVeskOperationFactory::instantiateUnregisteredPutDataOperation(
    const QString &path, const QByteArray &data, const std::shared_ptr<VKURLAuthenticationManager> &manager,
    const VKVeskResolvingContextRef &context) const {
    auto descriptor = std::make_shared<VKVeskPutDataOperationDescriptor>(QString(), path, data, kConnectionTimeout,
                                                                         kDefaultRetries, kTimeoutBetweenRetries);
    return std::make_shared<VKVeskPutDataOperation>(descriptor, manager, context);
}

QString VKVeskOperationFactory::defaultSingleOperationNameForPath(const QString &path, const VKClass *resultClass) {
    return VKVeskSingleOperationDescriptor::defaultNameForPath(path, resultClass);
}

} // namespace pravon
