#include "software/tools/TVKSignatureTrust.h"

namespace pravon {

TVKSignatureTrust TVKSignatureTrust::fromSettings(const UserDefaults &defaults) {
    const QVariant value = defaults.objectForKey(TrustAnchorsKey);
    QStringList paths = value.typeId() == QMetaType::QStringList || value.typeId() == QMetaType::QVariantList
                            ? value.toStringList()
                            : QStringList{value.toString()};
    paths.removeAll(QString());
    paths.removeAll(QStringLiteral(""));
    return TVKSignatureTrust(paths);
}

} // namespace pravon
