/*
 * Fixes a request's path and name at construction.
 */
#include "devicekit/vesk/VKVeskSingleOperationDescriptor.h"

namespace pravon {

// The base class is initialised before path_, so the default name is built before path is moved
// from. An empty but non-null name is kept.
VKVeskSingleOperationDescriptor::VKVeskSingleOperationDescriptor(const QString &operationName, QString path,
                                                                 const VKClass *resultClass, bool cacheSupported,
                                                                 Seconds connectionTimeout, quint64 maxRetriesCount,
                                                                 Seconds timeoutBetweenRetries)
    : VKVeskBaseOperationDescriptor(operationName.isNull() ? defaultNameForPath(path, resultClass) : operationName,
                                    resultClass, cacheSupported, connectionTimeout, maxRetriesCount,
                                    timeoutBetweenRetries),
      path_(std::move(path)) {}

QString VKVeskSingleOperationDescriptor::defaultNameForPath(const QString &path, const VKClass *resultClass) {
    // Both values go into one arg call, so a "%2" inside the path, as in "a%2Fb", is not taken for
    // the class's place.
    return QStringLiteral("VKVeskSingleOperation:%1-%2")
        .arg(path, resultClass ? resultClass->name() : QStringLiteral("Default"));
}

} // namespace pravon
