/*
 * Looks a model up in the resource's table and accepts only a Boolean true or a number equal to 1.
 */
#include "software/listing/TVKLiveUIDevices.h"

#include "software/listing/TVKBundleJSONResource.h"

namespace pravon {

bool TVKLiveUIDevices::isLiveModel(const QString &modelName) {
    static const QVariantMap table = TVKBundleJSONResource(ResourceName);
    return isLiveModel(modelName, table);
}

bool TVKLiveUIDevices::isLiveModel(const QString &modelName, const QVariantMap &table) {
    const QVariant value = table.value(modelName);
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    // 1 and 1.0 count as live; 2 or the string "true" does not.
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::LongLong:
        return value.toDouble() == 1.0;
    default:
        return false;
    }
}

} // namespace pravon
