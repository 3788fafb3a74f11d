// The "LiveUIDevices" resource: the models that take the live setup.
//
// LiveUIDevices is the JSON file "LiveUIDevices.json" among the main bundle's resources: an
// object from a model name (exactly as the device reports it) to a Boolean. A model is live only
// when its value is true (or the number 1); a missing model, a false value, a missing file or a
// file that is no JSON object all mean not live. The file is read once per process.
//
// Threads: any thread.
#pragma once

#include <QString>
#include <QVariantMap>

namespace pravon {

class TVKLiveUIDevices {
public:
    static inline const QString ResourceName = QStringLiteral("LiveUIDevices");

    static bool isLiveModel(const QString &modelName);
    // The same against a given table (the resource's root).
    static bool isLiveModel(const QString &modelName, const QVariantMap &table);
};

} // namespace pravon
