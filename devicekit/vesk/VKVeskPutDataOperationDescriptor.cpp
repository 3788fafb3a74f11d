/*
 * Supplies a ready-made body for a PUT and, when the name is null, a generated one that no other
 * generated name in the process repeats.
 */
#include "devicekit/vesk/VKVeskPutDataOperationDescriptor.h"

#include <atomic>

namespace pravon {

namespace {
// Atomic because descriptors may be made on several threads at once; a plain counter could hand
// out one number twice.
std::atomic<unsigned long> putNameCounter{0};
}

// The base is initialised before path_, so the name is generated while path still holds its text,
// before the move.
VKVeskPutDataOperationDescriptor::VKVeskPutDataOperationDescriptor(const QString &operationName, QString path,
                                                                   QByteArray data, Seconds connectionTimeout,
                                                                   quint64 maxRetriesCount, Seconds timeoutBetweenRetries)
    : VKVeskBaseOperationDescriptor(operationName.isNull() ? generateNameForPath(path) : operationName, nullptr,
                                    false, connectionTimeout, maxRetriesCount, timeoutBetweenRetries),
      path_(std::move(path)), data_(std::move(data)) {}

QString VKVeskPutDataOperationDescriptor::generateNameForPath(const QString &path) {
    const unsigned long number = ++putNameCounter;
    // Both values go into one arg() call, so a percent sequence in the path, such as %20, is not
    // taken for a place marker.
    return QStringLiteral("VKVeskPutDataOperation:%1-%2").arg(path, QString::number(number));
}

Result<std::optional<VKVeskBody>> VKVeskPutDataOperationDescriptor::dataToPutForOperation(VKVeskAccessOperation &) {
    return std::optional<VKVeskBody>(data_);
}

} // namespace pravon
