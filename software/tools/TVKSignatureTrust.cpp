#include "software/tools/TVKSignatureTrust.h"

#include <QDir>
#include <QFileInfo>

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

QString TVKSignatureTrust::defaultAnchorPath(const QString &programFolder, const QString &installedAnchor,
                                            const QString &buildTreeAnchor) {
    const QString installed = QDir::cleanPath(QDir(programFolder).filePath(installedAnchor));
    return QFileInfo(installed).isFile() ? installed : buildTreeAnchor;
}

} // namespace pravon
